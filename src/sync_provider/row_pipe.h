#pragma once

#include "core/bounded_channel.h"
#include "core/result.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace kemra::sync_provider {

// Rows made on a thread of their own while the caller writes the ones made
// before. Full batches go to the writer, which reads the rows where they
// are; emptied ones come back to be filled again, so only a few batches exist
// at once and their texts keep their buffers from row to row.
template <typename Row>
class RowPipe {
public:
    // `produce` fills each row into `slot()` of the pipe it is given.
    using Produce = std::function<Result<void>(RowPipe&)>;

    explicit RowPipe(Produce produce)
        : m_produce(std::move(produce))
        , m_thread([this] { run(); })
    {
    }

    RowPipe(const RowPipe&) = delete;
    RowPipe& operator=(const RowPipe&) = delete;

    // A writer that stopped early lets the producer end too.
    ~RowPipe()
    {
        m_full.close_receiver();
        m_thread.join();
    }

    // Producer side: the row to fill next, or none once the writer is gone
    // (the producer should then end).
    Row* slot()
    {
        if (m_making.count == m_making.rows.size() && !send_making())
            return nullptr;
        return &m_making.rows[m_making.count++];
    }

    // Writer side: the next row made, which stays as it is until the next
    // call; none when every row has been taken, the producer's error when it
    // failed.
    Result<const Row*> next()
    {
        while (m_taking.index == m_taking.count) {
            if (!m_taking.rows.empty()) {
                m_taking.count = m_taking.index = 0;
                m_empty.try_send(m_taking);
            }
            auto batch = m_full.receive();
            if (!batch) {
                // The producer's outcome was set before it closed its side.
                if (m_failure)
                    return *m_failure;
                return static_cast<const Row*>(nullptr);
            }
            m_taking = std::move(*batch);
        }
        return &m_taking.rows[m_taking.index++];
    }

private:
    static constexpr std::size_t BATCH_ROWS = 256;
    static constexpr std::size_t QUEUED_BATCHES = 4;

    struct Batch {
        std::vector<Row> rows;
        std::size_t count = 0; // rows filled
        std::size_t index = 0; // rows taken
    };

    // Hands the batch being filled over and starts the next: an emptied one when there is one.
    bool send_making()
    {
        if (m_making.count > 0 && !m_full.send(std::move(m_making)))
            return false;
        if (auto emptied = m_empty.try_receive())
            m_making = std::move(*emptied);
        else
            m_making = Batch { std::vector<Row>(BATCH_ROWS) };
        return true;
    }

    void run()
    {
        Result<void> outcome = [&]() -> Result<void> {
            try {
                return m_produce(*this);
            } catch (const std::exception& error) {
                return Error { error.what() };
            }
        }();
        if (!outcome)
            m_failure = outcome.error();
        else if (m_making.count > 0)
            m_full.send(std::move(m_making));
        m_full.close_sender();
    }

    Produce m_produce;
    BoundedChannel<Batch> m_full { QUEUED_BATCHES };
    BoundedChannel<Batch> m_empty { QUEUED_BATCHES + 2 };
    Batch m_making;          // the producer's
    Batch m_taking;          // the writer's
    std::optional<Error> m_failure;
    std::thread m_thread; // last: it starts once everything above exists
};

}
