#pragma once

#include "core/bounded_channel.h"
#include "core/result.h"
#include "sync_provider/list_pieces.h"
#include "sync_provider/xtream_records.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace kemra::sync_provider {

// Reads a title list while it downloads: the downloading thread only gathers
// the pieces of the body into chunks, a thread of its own cuts the chunks
// into windows of whole elements (see ListPieces) and a few more read the
// windows as soon as they are cut, so that the download runs at its own pace
// and little reading is left once the last byte is in. Each window is read
// into `Notes` of its own; they count only when the body was one list and
// every window read, otherwise the caller reads the whole body again.
template <typename Notes>
class ArrivingList {
public:
    // Reads one window, a list that nests `depth` deep, into `notes` as
    // XtreamReader's each_* functions read; answers how many records it held.
    using ReadList = std::function<Result<std::size_t>(XtreamReader&, std::string& list, std::size_t depth, Notes& notes)>;

    struct Read {
        std::size_t records = 0;
        std::vector<Notes> notes; // one for each window, in the list's order
    };

    explicit ArrivingList(ReadList read_list)
        : m_read_list(std::move(read_list))
    {
        for (auto& reader : m_readers)
            reader.thread = std::thread([this, &reader] { run(reader.reader); });
        m_cutter = std::thread([this] { cut_chunks(); });
    }

    ArrivingList(const ArrivingList&) = delete;
    ArrivingList& operator=(const ArrivingList&) = delete;

    ~ArrivingList() { finish(); }

    // From the downloading thread: the next piece of the body. Waits while
    // the cutting is more than a few chunks behind.
    void add(std::string_view piece)
    {
        if (m_stopped || m_cutting_stopped.load(std::memory_order_relaxed))
            return;
        try {
            m_chunk.append(piece);
            if (m_chunk.size() >= CHUNK_BYTES)
                send_chunk();
        } catch (const std::exception&) {
            m_stopped = true; // the whole body is read again after the download
        }
    }

    // After the download: waits for the reading to end. What was read when
    // all of the body was read as one list, else none.
    std::optional<Read> finish()
    {
        if (!m_finished) {
            m_finished = true;
            if (!m_stopped && !m_chunk.empty()) {
                try {
                    send_chunk();
                } catch (const std::exception&) {
                    m_stopped = true;
                }
            }
            m_chunks.close_sender();
            m_cutter.join();
            for (auto& reader : m_readers)
                reader.thread.join();
        }
        if (m_stopped || !m_plain || m_failed.load())
            return std::nullopt;
        return std::move(m_read);
    }

private:
    static constexpr std::size_t READERS = 2;
    static constexpr std::size_t QUEUED_WINDOWS = 2;
    static constexpr std::size_t CHUNK_BYTES = std::size_t(256) << 10;
    static constexpr std::size_t QUEUED_CHUNKS = 8;

    struct Window {
        std::size_t index = 0;
        std::string list;
        std::size_t depth = 0;
    };

    struct Reader {
        XtreamReader reader;
        std::thread thread;
    };

    // The gathered chunk goes to the cutter; gathering goes on in a buffer
    // the cutter is done with, when there is one.
    void send_chunk()
    {
        std::string next;
        if (auto spare = m_spare_chunks.try_receive())
            next = std::move(*spare);
        else
            next.reserve(CHUNK_BYTES + (CHUNK_BYTES >> 2));
        if (!m_chunks.send(std::move(m_chunk)))
            m_stopped = true;
        m_chunk = std::move(next);
    }

    // The cutter's thread. Once the cutting stopped the chunks are only
    // drained: the download goes on, and its body is read whole afterwards.
    void cut_chunks()
    {
        bool cutting = true;
        while (auto chunk = m_chunks.receive()) {
            if (cutting) {
                try {
                    cutting = m_pieces.add(*chunk);
                } catch (const std::exception&) {
                    cutting = false;
                }
                if (!cutting)
                    m_cutting_stopped.store(true, std::memory_order_relaxed);
            }
            chunk->clear();
            m_spare_chunks.try_send(*chunk);
        }
        m_plain = cutting && m_pieces.finish();
        m_windows.close_sender();
    }

    // The cut window goes to a reader; the cutter goes on in a buffer a
    // reader is done with, when there is one.
    bool hand_over(std::string& list, std::size_t depth)
    {
        Window window { m_cut++, std::move(list), depth };
        if (auto spare = m_spare.try_receive())
            list = std::move(*spare);
        else
            list = std::string();
        return m_windows.send(std::move(window));
    }

    void run(XtreamReader& reader)
    {
        try {
            while (auto window = m_windows.receive()) {
                Notes notes {};
                auto read = m_read_list(reader, window->list, window->depth, notes);
                if (!read)
                    return fail();
                {
                    std::lock_guard lock(m_mutex);
                    if (m_read.notes.size() <= window->index)
                        m_read.notes.resize(window->index + 1);
                    m_read.notes[window->index] = std::move(notes);
                    m_read.records += read.value();
                }
                window->list.clear();
                m_spare.try_send(window->list);
            }
        } catch (const std::exception&) {
            fail();
        }
    }

    // The cutting stops at its next window; the other readers end with the download.
    void fail()
    {
        m_failed.store(true);
        m_windows.close_receiver();
    }

    ReadList m_read_list;
    ListPieces m_pieces { XtreamReader::LIST_WINDOW_BYTES, [this](std::string& list, std::size_t depth) { return hand_over(list, depth); } };
    BoundedChannel<Window> m_windows { QUEUED_WINDOWS };
    BoundedChannel<std::string> m_spare { QUEUED_WINDOWS + READERS };
    BoundedChannel<std::string> m_chunks { QUEUED_CHUNKS };
    BoundedChannel<std::string> m_spare_chunks { QUEUED_CHUNKS + 1 };
    // The downloading thread's.
    std::string m_chunk;
    bool m_stopped = false;
    bool m_finished = false;
    // The cutter's (m_plain read once it has ended).
    std::size_t m_cut = 0;
    bool m_plain = false;
    std::atomic<bool> m_cutting_stopped { false };
    // The readers'.
    std::mutex m_mutex;
    Read m_read;
    std::atomic<bool> m_failed { false };
    // Last: their threads start once everything above exists.
    std::array<Reader, READERS> m_readers;
    std::thread m_cutter;
};

}
