/*
 * Records the sound of a process and its descendants, or the default monitor when the process id
 * is 0, and passes spectrum frames to a sink. One worker thread drives the libpulse main loop, so
 * the callbacks run on that thread and the capture's fields need no lock. For a process, a sink
 * input leads to its sink, and the sink to a record stream on its monitor; the samples gather in
 * buffers until a frame is due. Starts and stops take turns through the lifecycle lock, and an
 * atomic flag ends the loop.
 */
#include "audio_capture/audio_capture.h"

#include "audio_capture/audio_capture_state.h"
#include "core/log.h"
#include "shell/app_handle.h"

#include <pulse/pulseaudio.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <string_view>
#include <system_error>
#include <utility>

namespace kemra::audio_capture {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Also bounds how long a pass sleeps before the loop looks at its running flag again.
constexpr int PASS_MICROSECONDS = 5000;
// Asked for when no sink has named its own rate, and assumed until a stream reports its real one.
constexpr std::uint32_t FALLBACK_RATE = 48000;
constexpr std::uint32_t FRAGMENT_MS = 10;
// Ends the walk even if process ids reused during it should form a circle.
constexpr int MAX_ANCESTRY = 64;
constexpr const char* DEFAULT_MONITOR = "@DEFAULT_MONITOR@";

std::shared_ptr<spdlog::logger> logger()
{
    static auto named = log::logger("kemra::audio_capture");
    return named;
}

std::optional<std::uint32_t> parent_of(std::uint32_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // "pid (name) state ppid ...": the name may hold anything, the last ")" ends it.
    auto close = text.rfind(')');
    // A process that has already gone leaves the text empty and ends here as well.
    if (close == std::string::npos)
        return std::nullopt;
    // For "42 (a) b) S 7 ..." this leaves " S 7 ...", which reads as state "S" and parent 7.
    std::istringstream rest(text.substr(close + 1));
    std::string state;
    std::uint32_t parent = 0;
    if (!(rest >> state >> parent))
        return std::nullopt;
    return parent;
}

// The process or one of its descendants.
bool belongs_to(std::uint32_t candidate, std::uint32_t target)
{
    // Climbs from the candidate towards the root: with target 100, a candidate 300 whose parent is
    // 200, itself a child of 100, matches in the third round. Ids 0 and 1 end the climb, so
    // neither can match as a target.
    for (int depth = 0; depth < MAX_ANCESTRY && candidate > 1; ++depth) {
        if (candidate == target)
            return true;
        auto parent = parent_of(candidate);
        if (!parent)
            return false;
        candidate = *parent;
    }
    return false;
}

// The property is text, and the whole of it must be a number: "123" gives 123, while "123x", an
// empty text or a number too large for 32 bits gives nothing.
std::optional<std::uint32_t> process_id_of(const pa_proplist* properties)
{
    const char* text = properties ? pa_proplist_gets(properties, PA_PROP_APPLICATION_PROCESS_ID) : nullptr;
    if (!text)
        return std::nullopt;
    std::string_view view(text);
    std::uint32_t pid = 0;
    auto [end, error] = std::from_chars(view.data(), view.data() + view.size(), pid);
    if (error != std::errc() || end != view.data() + view.size())
        return std::nullopt;
    return pid;
}

// One capture on a private libpulse main loop, driven by the capture thread.
class PulseCapture {
public:
    PulseCapture(std::uint32_t pid, FrameSink emit)
        : m_pid(pid)
        , m_emit(std::move(emit))
        , m_cadence(Clock::now())
    {
    }

    // Takes things down in the reverse order of their making: stream, context, loop. The context's
    // callbacks are cleared first, because disconnecting changes its state and would call back
    // into an object being destroyed. Each part is tested for null, so this also works after
    // connect() stopped half-way.
    ~PulseCapture()
    {
        drop_stream();
        if (m_context) {
            pa_context_set_state_callback(m_context, nullptr, nullptr);
            pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
            pa_context_disconnect(m_context);
            pa_context_unref(m_context);
        }
        if (m_loop)
            pa_mainloop_free(m_loop);
    }

    // The callbacks hold this object's address and the raw handles have one owner, so it can be
    // neither copied nor moved.
    PulseCapture(const PulseCapture&) = delete;
    PulseCapture& operator=(const PulseCapture&) = delete;

    // Drives the loop itself until the context is ready, fails, runs out of time or the running
    // flag is cleared; the last also answers an error, which the caller tells apart by the flag.
    Result<void> connect(const CaptureOptions& options, const std::atomic<bool>& running)
    {
        m_loop = pa_mainloop_new();
        if (!m_loop)
            return Error { "no main loop" };
        m_context = pa_context_new(pa_mainloop_get_api(m_loop), "Kemra spectrum");
        if (!m_context)
            return Error { "no context" };
        pa_context_set_state_callback(m_context, &PulseCapture::on_context_state, this);
        const char* server = options.server ? options.server->c_str() : nullptr;
        // Without autospawn a server that is not running is an error here and is not started.
        if (pa_context_connect(m_context, server, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
            return Error { pa_strerror(pa_context_errno(m_context)) };
        auto deadline = Clock::now() + options.connect_limit;
        while (running.load()) {
            auto state = pa_context_get_state(m_context);
            if (state == PA_CONTEXT_READY)
                return {};
            if (!PA_CONTEXT_IS_GOOD(state))
                return Error { pa_strerror(pa_context_errno(m_context)) };
            if (Clock::now() >= deadline)
                return Error { "no answer in time" };
            iterate();
        }
        return Error { "stopped" };
    }

    void begin()
    {
        // The default monitor carries the whole output, so there is no input to look for and no
        // event to subscribe to.
        if (m_pid == 0) {
            open_stream(DEFAULT_MONITOR, std::nullopt, FALLBACK_RATE);
            return;
        }
        logger()->info("[AudioCapture] Following the sound of PID={}", m_pid);
        // Subscribing comes before listing, so an input that appears in between is not missed. One
        // reported by both is caught in on_input, which ignores what is already captured.
        pa_context_set_subscribe_callback(m_context, &PulseCapture::on_event, this);
        unref(pa_context_subscribe(m_context, PA_SUBSCRIPTION_MASK_SINK_INPUT, nullptr, nullptr));
        look_for_input();
    }

    // One pass: waits up to 5 ms for the server, then emits a frame when one is due.
    bool pass()
    {
        iterate();
        if (m_failed)
            return false;
        m_buffers.trim();
        // Only new sound makes a frame: a paused player or none at all
        // leaves the page to its own animation.
        if (m_analyser && m_fresh && m_cadence.due(Clock::now(), m_buffers.mono.size())) {
            m_fresh = false;
            m_emit(m_analyser->frame(m_buffers, m_rate));
        }
        return true;
    }

    void set_analyser(std::unique_ptr<SpectrumAnalyser> analyser) { m_analyser = std::move(analyser); }

private:
    // Letting go of the operation does not cancel it: its callback still comes. A request that
    // could not be made gives null, which must not be unreferenced.
    static void unref(pa_operation* operation)
    {
        if (operation)
            pa_operation_unref(operation);
    }

    // The three steps must run in this order, and the callbacks run within the last. A failure in
    // one skips the rest and makes pass() end the capture.
    void iterate()
    {
        if (pa_mainloop_prepare(m_loop, PASS_MICROSECONDS) < 0 || pa_mainloop_poll(m_loop) < 0
            || pa_mainloop_dispatch(m_loop) < 0)
            m_failed = true;
    }

    // Each listed input reaches on_input separately. If several belong to the process, each match
    // replaces the one before, so the last one listed is captured.
    void look_for_input()
    {
        unref(pa_context_get_sink_input_info_list(m_context, &PulseCapture::on_input, this));
    }

    static void on_context_state(pa_context* context, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        auto state = pa_context_get_state(context);
        if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
            capture->m_failed = true;
    }

    // The event type packs what changed and how into one number, hence the two masks. In the
    // fallback the default monitor already holds everything, so inputs no longer matter.
    static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        if ((type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) != PA_SUBSCRIPTION_EVENT_SINK_INPUT || capture->m_fallback)
            return;
        if ((type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE) {
            // The one captured went, or one went while none is captured
            // (its stream may have ended first): another may still play.
            if (capture->m_input == index || !capture->m_stream) {
                capture->drop_stream();
                capture->look_for_input();
            }
            return;
        }
        // New and changed inputs both come here; a change may be a move to another sink. A removed
        // one could no longer be asked about, so it was handled above.
        unref(pa_context_get_sink_input_info(context, index, &PulseCapture::on_input, self));
    }

    static void on_input(pa_context*, const pa_sink_input_info* info, int end, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        // A list ends with a call that has a nonzero end and no info.
        if (end != 0 || !info || capture->m_fallback)
            return;
        auto owner = process_id_of(info->proplist);
        if (!owner || !belongs_to(*owner, capture->m_pid))
            return;
        // Already captured where it plays: nothing to change.
        if (capture->m_input == info->index && capture->m_sink == info->sink)
            return;
        // An input that moved, say from sink 1 to sink 2, keeps its index but gets past the check
        // above, and is captured anew on the monitor of sink 2.
        capture->follow(info->index, info->sink);
    }

    void follow(std::uint32_t input, std::uint32_t sink)
    {
        // Must come first, as it clears m_input.
        drop_stream();
        m_input = input;
        m_sink = sink;
        unref(pa_context_get_sink_info_by_index(m_context, sink, &PulseCapture::on_sink, this));
    }

    static void on_sink(pa_context*, const pa_sink_info* info, int end, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        // The answer may come late. If the input has moved from sink 1 to sink 2 meanwhile, m_sink
        // is 2 and the answer for sink 1 is dropped; the same goes when the input has ended or a
        // stream is already open.
        if (end != 0 || !info || capture->m_stream || capture->m_sink != info->index || !capture->m_input)
            return;
        logger()->info("[AudioCapture] Capturing sink input {} of PID={} on {}", *capture->m_input, capture->m_pid, info->name);
        capture->open_stream(info->monitor_source_name, capture->m_input, info->sample_spec.rate);
    }

    void open_stream(const char* source, std::optional<std::uint32_t> input, std::uint32_t rate)
    {
        pa_sample_spec format { PA_SAMPLE_FLOAT32LE, rate, 2 };
        m_stream = pa_stream_new(m_context, "Spectrum", &format, nullptr);
        if (!m_stream) {
            logger()->error("[AudioCapture] Could not create the record stream: {}", pa_strerror(pa_context_errno(m_context)));
            m_failed = true;
            return;
        }
        // Has to be set before the stream is connected. If it is refused, the sound of all
        // programs is recorded instead, and m_fallback stops the callbacks from switching back to
        // a single input.
        if (input && pa_stream_set_monitor_stream(m_stream, *input) < 0) {
            logger()->warn("[AudioCapture] The sound server has no per-stream capture; falling back to the default monitor");
            m_fallback = true;
            m_input.reset();
            source = DEFAULT_MONITOR;
            input.reset();
        }
        pa_stream_set_state_callback(m_stream, &PulseCapture::on_stream_state, this);
        pa_stream_set_read_callback(m_stream, &PulseCapture::on_read, this);
        pa_buffer_attr attributes {};
        // The value -1 leaves a field to the server; only the fragment size below is chosen here.
        attributes.maxlength = static_cast<std::uint32_t>(-1);
        attributes.tlength = static_cast<std::uint32_t>(-1);
        attributes.prebuf = static_cast<std::uint32_t>(-1);
        attributes.minreq = static_cast<std::uint32_t>(-1);
        // At 48000 Hz, 10 ms are 480 samples for each of 2 channels of 4 bytes, so 3840 bytes.
        attributes.fragsize = static_cast<std::uint32_t>(pa_usec_to_bytes(FRAGMENT_MS * 1000, &format));
        // FIX_RATE lets the server use the device's own rate, so the real one is read once the
        // stream is ready. A stream tied to an input must not be moved to another source; the
        // default monitor's may be.
        auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_FIX_RATE
            | (input ? PA_STREAM_DONT_MOVE : PA_STREAM_NOFLAGS));
        if (pa_stream_connect_record(m_stream, source, &attributes, flags) < 0) {
            logger()->error("[AudioCapture] Could not record {}: {}", source, pa_strerror(pa_context_errno(m_context)));
            drop_stream();
        }
    }

    // Returns to the state of following nothing and may be called with no stream open. The buffers
    // go too, so old sound cannot mix into the next input's frames. m_sink may keep its old value,
    // as it counts only together with m_input.
    void drop_stream()
    {
        m_input.reset();
        m_buffers = CaptureBuffers();
        m_fresh = false;
        if (!m_stream)
            return;
        // Cleared before disconnecting, or the old stream's end would reach on_stream_state and
        // drop whatever stream is open by then.
        pa_stream_set_state_callback(m_stream, nullptr, nullptr);
        pa_stream_set_read_callback(m_stream, nullptr, nullptr);
        pa_stream_disconnect(m_stream);
        pa_stream_unref(m_stream);
        m_stream = nullptr;
    }

    static void on_stream_state(pa_stream* stream, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        auto state = pa_stream_get_state(stream);
        if (state == PA_STREAM_READY) {
            const auto* format = pa_stream_get_sample_spec(stream);
            capture->m_rate = format->rate;
            capture->m_channels = format->channels;
            logger()->info("[AudioCapture] Audio Format: {} channels, {} Hz, 32 bits/sample, float32le", format->channels, format->rate);
        } else if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED) {
            // The sink input went away, or the server refused the stream:
            // wait for the next one.
            capture->drop_stream();
        }
    }

    static void on_read(pa_stream* stream, std::size_t, void* self)
    {
        auto* capture = static_cast<PulseCapture*>(self);
        // Takes every fragment that is waiting. Peeked data is valid only until pa_stream_drop, so
        // it is appended first, and a hole has to be dropped like data.
        while (pa_stream_readable_size(stream) > 0) {
            const void* data = nullptr;
            std::size_t bytes = 0;
            if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
                return;
            // With 2 channels, 3840 bytes are 960 floats, or 480 samples per channel; a hole of
            // that size adds 480 samples of silence.
            std::size_t channels = capture->m_channels ? capture->m_channels : 2;
            if (data)
                capture->m_buffers.append(std::span(static_cast<const float*>(data), bytes / sizeof(float)), channels);
            else
                capture->m_buffers.append_silence(bytes / (sizeof(float) * channels)); // a hole in the stream
            capture->m_fresh = true;
            pa_stream_drop(stream);
        }
    }

    std::uint32_t m_pid;
    FrameSink m_emit;
    pa_mainloop* m_loop { nullptr };
    pa_context* m_context { nullptr };
    pa_stream* m_stream { nullptr };
    // Empty while no input is followed, and also when the default monitor is recorded.
    std::optional<std::uint32_t> m_input;
    std::optional<std::uint32_t> m_sink;
    // Once set, it stays so for the life of the capture.
    bool m_fallback { false };
    bool m_fresh { false }; // samples came since the last frame
    bool m_failed { false };
    std::uint32_t m_rate { FALLBACK_RATE };
    std::uint32_t m_channels { 2 };
    CaptureBuffers m_buffers;
    FrameCadence m_cadence;
    std::unique_ptr<SpectrumAnalyser> m_analyser;
};

}

// The body of the worker thread. Any failure is logged and ends the thread; the starter is not
// told, and the finished thread still waits to be joined by the next stop or start.
void audio_capture_loop(FrameSink emit, std::shared_ptr<std::atomic<bool>> running, std::uint32_t pid,
    const CaptureOptions& options)
{
    logger()->info("[AudioCapture] Initializing PulseAudio capture thread (PID={})", pid);
    auto analyser = SpectrumAnalyser::create();
    if (!analyser) {
        logger()->error("[AudioCapture] {}", analyser.error().message);
        return;
    }
    PulseCapture capture(pid, std::move(emit));
    if (auto connected = capture.connect(options, *running); !connected) {
        // A stop during connecting also arrives as an error, but is not worth logging as one.
        if (running->load())
            logger()->error("[AudioCapture] Could not connect to the sound server: {}", connected.error().message);
        return;
    }
    capture.set_analyser(analyser.release_value());
    capture.begin();
    while (running->load()) {
        if (!capture.pass()) {
            logger()->error("[AudioCapture] Lost the sound server");
            return;
        }
    }
    logger()->info("[AudioCapture] Audio capture loop ended cleanly");
}

namespace {

// The caller holds the lifecycle lock. The thread is moved out under the mutex but joined outside
// it, so nobody waiting for the mutex has to sit through the join. It must not run on the capture
// thread, which would be joining itself.
void stop_locked(AudioCaptureState& state)
{
    std::thread finished;
    {
        std::lock_guard lock(state.mutex);
        if (state.running->load()) {
            logger()->info("[AudioCapture] Stopping audio capture loop...");
            state.running->store(false);
        }
        finished = std::move(state.worker);
    }
    if (finished.joinable())
        finished.join();
}

}

void stop_audio_capture(AudioCaptureState& state)
{
    std::lock_guard lifecycle(state.lifecycle);
    stop_locked(state);
}

void start_audio_capture(AudioCaptureState& state, std::uint32_t pid, FrameSink emit, CaptureOptions options)
{
    logger()->info("[AudioCapture] Requesting capture start for PID={}", pid);
    // Held over both the stop and the start, so two starts at once cannot each leave a thread
    // running.
    std::lock_guard lifecycle(state.lifecycle);
    stop_locked(state);
    std::lock_guard lock(state.mutex);
    // A flag of its own per thread: a thread still finishing can never see a later start's "true".
    auto running = std::make_shared<std::atomic<bool>>(true);
    try {
        state.worker = std::thread(audio_capture_loop, std::move(emit), running, pid, std::move(options));
        // Reached only if the thread was created; otherwise the state keeps the old flag, which is
        // already cleared.
        state.running = std::move(running);
    } catch (const std::system_error&) {
        logger()->error("[AudioCapture] Could not start the capture thread");
    }
}

void start_audio_capture(shell::AppHandle& app, std::uint32_t pid, CaptureOptions options)
{
    auto state = app.state<AudioCaptureState>();
    if (!state)
        return;
    // The frames are emitted from the capture thread through a reference, so the app must outlive
    // that thread.
    start_audio_capture(*state, pid,
        [&app](const AudioSpectrumFrame& frame) { (void)app.emit(SPECTRUM_EVENT, to_json(frame)); }, std::move(options));
}

void stop_audio_capture(shell::AppHandle& app)
{
    if (auto state = app.state<AudioCaptureState>())
        stop_audio_capture(*state);
}

}
