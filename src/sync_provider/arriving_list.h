#pragma once

#include "core/bounded_channel.h"
#include "core/result.h"
#include "sync_provider/list_pieces.h"
#include "sync_provider/xtream_records.h"

#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace kemra::sync_provider {

// Reads a title list while it downloads: the pieces of the body go to a
// thread of its own, which reads each window of whole elements as soon as it
// has arrived (see ListPieces), so that little reading is left once the last
// byte is in. What `visit` learnt counts only when the body was one list and
// every window read; otherwise the caller reads the whole body again.
template <typename Record>
class ArrivingList {
public:
    using Visit = std::function<Result<void>(const Record&)>;
    // Reads one list with `visit`, as XtreamReader's each_* functions do.
    using ReadList = std::function<Result<std::size_t>(XtreamReader&, std::string&, const Visit&)>;

    ArrivingList(ReadList read_list, Visit visit)
        : m_read_list(std::move(read_list))
        , m_visit(std::move(visit))
        , m_thread([this] { run(); })
    {
    }

    ArrivingList(const ArrivingList&) = delete;
    ArrivingList& operator=(const ArrivingList&) = delete;

    ~ArrivingList() { finish(); }

    // From the downloading thread: the next piece of the body. Waits while
    // the reading is more than a few pieces behind.
    void add(std::string_view piece)
    {
        if (!m_stopped.load(std::memory_order_relaxed))
            m_arriving.send(std::string(piece));
    }

    // After the download: waits for the reading to end. The number of records
    // when all of the body was read as one list, else none.
    std::optional<std::size_t> finish()
    {
        if (m_thread.joinable()) {
            m_arriving.close_sender();
            m_thread.join();
        }
        return m_read_all ? std::optional(m_records) : std::nullopt;
    }

private:
    static constexpr std::size_t QUEUED_PIECES = 256;
    static constexpr std::size_t WINDOW_BYTES = std::size_t(1) << 20;

    void run()
    {
        try {
            ListPieces pieces(WINDOW_BYTES, [this](std::string& list) {
                auto read = m_read_list(m_reader, list, m_visit);
                if (read)
                    m_records += read.value();
                return static_cast<bool>(read);
            });
            while (auto piece = m_arriving.receive()) {
                if (!pieces.add(*piece))
                    return stop();
            }
            m_read_all = pieces.finish();
        } catch (const std::exception&) {
            stop(); // the whole body is read again after the download
        }
    }

    void stop()
    {
        m_stopped.store(true, std::memory_order_relaxed);
        m_arriving.close_receiver();
    }

    ReadList m_read_list;
    Visit m_visit;
    XtreamReader m_reader;
    BoundedChannel<std::string> m_arriving { QUEUED_PIECES };
    std::atomic<bool> m_stopped { false };
    std::size_t m_records = 0;
    bool m_read_all = false;
    std::thread m_thread; // last: it starts once everything above exists
};

}
