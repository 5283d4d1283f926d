/*
 * Measures plain libmpv as a reference for playback figures: the milliseconds from loadfile until
 * the first frame is drawn into memory, and the CPU use while a loaded file stays paused. The
 * constructor makes one mpv core and one software render context, and both measurements reuse
 * them. State keeps them together with a mutex, a condition variable and an update flag, which the
 * core's wakeup callback and the render update callback both set. Each measurement ends with a
 * stop command, so the idle core is ready for the next call.
 */
#include "BareMpvReference.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

// User plus system CPU time of the whole process, which includes mpv's own threads.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

struct BareMpvReference::State {
    mpv_handle* mpv = nullptr;
    mpv_render_context* render = nullptr;
    std::mutex lock;
    std::condition_variable wake;
    bool update = false;
};

BareMpvReference::BareMpvReference() : m_state(new State) {
    State& s = *m_state;
    // Both mpv callbacks only wake the waiting thread.
    auto wakeUp = [](void* p) {
        auto* state = static_cast<State*>(p);
        std::lock_guard<std::mutex> guard(state->lock);
        state->update = true;
        state->wake.notify_one();
    };
    s.mpv = mpv_create();
    // The render API needs vo=libmpv. ao=null opens no audio device, idle keeps the core alive
    // with no file loaded, and keep-open leaves the last frame up at the end of a file.
    mpv_set_option_string(s.mpv, "vo", "libmpv");
    mpv_set_option_string(s.mpv, "ao", "null");
    mpv_set_option_string(s.mpv, "idle", "yes");
    mpv_set_option_string(s.mpv, "keep-open", "yes");
    mpv_initialize(s.mpv);
    // The software API type renders into memory that the caller supplies, with no GPU context.
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char*>(MPV_RENDER_API_TYPE_SW)},
        {MPV_RENDER_PARAM_INVALID, nullptr}};
    mpv_render_context_create(&s.render, s.mpv, params);
    mpv_render_context_set_update_callback(
        s.render,
        wakeUp,
        &s);
    // The core's wakeup shares the same lambda and state, so both events and new frames end a
    // wait.
    mpv_set_wakeup_callback(
        s.mpv,
        wakeUp,
        &s);
}

BareMpvReference::~BareMpvReference() {
    // The wakeup callback is cleared first so it cannot fire into State while it is deleted, and
    // the render context is freed before the core is destroyed.
    mpv_set_wakeup_callback(m_state->mpv, nullptr, nullptr);
    mpv_render_context_free(m_state->render);
    mpv_terminate_destroy(m_state->mpv);
    delete m_state;
}

double BareMpvReference::loadToFirstFrame(const QString& file, int width, int height) {
    State& s = *m_state;
    const QByteArray path = file.toUtf8();
    // Four bytes per pixel for bgr0; 1280 × 720 needs 3,686,400 bytes.
    std::vector<unsigned char> pixels(size_t(width) * size_t(height) * 4);
    // Nothing of the file before may count as this file's frame.
    while (mpv_wait_event(s.mpv, 0)->event_id != MPV_EVENT_NONE) {
    }
    // A pending frame is acknowledged without drawing, so it cannot pass for the new file's frame.
    if (mpv_render_context_update(s.render) & MPV_RENDER_UPDATE_FRAME) {
        int skip = 1;
        mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        mpv_render_context_render(s.render, params);
    }
    // The flag is cleared after draining, so only wakeups after loadfile end the waits below.
    s.update = false;
    bool loaded = false;
    const auto start = std::chrono::steady_clock::now();
    const char* load[] = {"loadfile", path.constData(), nullptr};
    mpv_command(s.mpv, load);
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(s.lock);
            // After 20 seconds with no wakeup, the method gives up and returns -1.
            if (!s.wake.wait_for(guard, std::chrono::seconds(20), [&] { return s.update; }))
                return -1;
            s.update = false;
        }
        // FILE_LOADED can arrive in the same batch as a frame; once seen, loaded stays true.
        for (mpv_event* e = mpv_wait_event(s.mpv, 0); e->event_id != MPV_EVENT_NONE;
             e = mpv_wait_event(s.mpv, 0))
            loaded = loaded || e->event_id == MPV_EVENT_FILE_LOADED;
        const bool frame = mpv_render_context_update(s.render) & MPV_RENDER_UPDATE_FRAME;
        // A frame that arrives before FILE_LOADED still belongs to the previous file.
        if (frame && !loaded) {
            // A frame of the file before: taken without drawing, as the core expects.
            int skip = 1;
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(s.render, params);
        }
        // The frame is drawn before the loop ends, so the drawing time counts toward the result.
        if (frame && loaded) {
            int size[2] = {width, height};
            size_t stride = size_t(width) * 4;
            char format[] = "bgr0";
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, format},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(s.render, params);
            break;
        }
    }
    // End time is taken before stop, so stopping is not counted.
    const auto end = std::chrono::steady_clock::now();
    const char* stop[] = {"stop", nullptr};
    // Stop returns the core to idle for the next call.
    mpv_command(s.mpv, stop);
    return std::chrono::duration<double, std::milli>(end - start).count();
}

double BareMpvReference::pausedCpu(const QString& file, double seconds) {
    State& s = *m_state;
    const QByteArray path = file.toUtf8();
    // Pause is set before loadfile, so the file opens paused.
    mpv_set_property_string(s.mpv, "pause", "yes");
    const char* load[] = {"loadfile", path.constData(), nullptr};
    mpv_command(s.mpv, load);
    // Let it settle on its first frame, drawing what it offers.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Settling and measuring both draw at a fixed 320 × 240 size, whatever the file's own size.
    std::vector<unsigned char> pixels(320 * 240 * 4);
    auto drain = [&] {
        while (mpv_wait_event(s.mpv, 0)->event_id != MPV_EVENT_NONE) {
        }
        if (mpv_render_context_update(s.render) & MPV_RENDER_UPDATE_FRAME) {
            int size[2] = {320, 240};
            size_t stride = 320 * 4;
            char format[] = "bgr0";
            mpv_render_param params[] = {{MPV_RENDER_PARAM_SW_SIZE, size},
                                         {MPV_RENDER_PARAM_SW_FORMAT, format},
                                         {MPV_RENDER_PARAM_SW_STRIDE, &stride},
                                         {MPV_RENDER_PARAM_SW_POINTER, pixels.data()},
                                         {MPV_RENDER_PARAM_INVALID, nullptr}};
            mpv_render_context_render(s.render, params);
        }
    };
    while (std::chrono::steady_clock::now() < settle) {
        drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // CPU time is sampled only after the two-second settle, so the loading work stays out of the
    // figure.
    const double cpu0 = cpuSeconds();
    const auto t0 = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - t0 < std::chrono::duration<double>(seconds)) {
        std::unique_lock<std::mutex> guard(s.lock);
        // The wait is capped at 200 ms so the loop notices the end of the period even when mpv
        // stays quiet.
        s.wake.wait_for(guard, std::chrono::milliseconds(200), [&] { return s.update; });
        s.update = false;
        guard.unlock();
        drain();
    }
    const double used = cpuSeconds() - cpu0;
    const char* stop[] = {"stop", nullptr};
    mpv_command(s.mpv, stop);
    // Unpausing keeps the next loadToFirstFrame from opening its file paused.
    mpv_set_property_string(s.mpv, "pause", "no");
    // Returns a percent of one core: 0.1 s of CPU over 5 s gives 2.
    return used / seconds * 100.0;
}
