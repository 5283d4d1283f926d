#pragma once

#include "CurlGlobal.h"
#include "EngineSettings.h"
#include "Stream.h"
#include "Transfer.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace kavimo::engine {

// The engine's download thread: one curl multi handle drives every
// transfer. It starts, resumes, retries and moves downloads; other threads
// only change streams and wake it.
class DownloadLoop {
public:
    struct Events {
        // Every byte listed in the record is written (the writer syncs first).
        std::function<void(const std::shared_ptr<Stream>&)> checkpoint;
        // Once per stream and run, when it is complete.
        std::function<void(const std::shared_ptr<Stream>&)> completed;
    };
    using StreamList = std::function<std::vector<std::shared_ptr<Stream>>()>;

    DownloadLoop(const EngineSettings& settings, StreamList streams, Events events);
    ~DownloadLoop();
    DownloadLoop(const DownloadLoop&) = delete;
    DownloadLoop& operator=(const DownloadLoop&) = delete;

    bool start();
    void stop();
    // Re-reads the stream list and looks at every stream again.
    void streamsChanged();
    // Looks again at readers' demands and transfers.
    void wake();

    // True on the loop's own thread, where the callbacks run.
    static bool onLoopThread();

private:
    using Clock = std::chrono::steady_clock;
    struct Slot {
        std::shared_ptr<Stream> stream;
        std::unique_ptr<Transfer> transfer;
        Clock::time_point retryAt{};
        int failures = 0;
        std::uint64_t seenRequest = 0;
        std::uint64_t seenDemand = 0;
        bool completionReported = false;
        Clock::time_point lastCheckpoint{};
        std::uint64_t unsaved = 0;
    };

    void run();
    void syncSlots(Clock::time_point now);
    // Both answer how many transfers ended, so that the loop goes on at once.
    int watchTransfers(Clock::time_point now);
    void startTransfers(Clock::time_point now);
    int collectFinished();
    void finishTransfer(Slot& slot, Transfer::Outcome outcome, bool progress, bool revalidation);
    void abortTransfer(Slot& slot);
    void checkComplete(Slot& slot);
    void checkpoint(Slot& slot, Clock::time_point now, bool force);
    Clock::duration backoff(int failures);
    std::optional<Transfer::Plan> plan(const Stream::State& state) const;
    int pollTimeoutMs(Clock::time_point now) const;
    // A transfer started for a reader that still waits for bytes.
    static bool servesReader(const Slot& slot);

    const EngineSettings& m_settings;
    StreamList m_streams;
    Events m_events;
    CurlMulti m_multi;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_streamsChanged{true};
    std::uint64_t m_jitterState;
    std::thread m_thread;
    std::map<std::int32_t, Slot> m_slots;
};

} // namespace kavimo::engine
