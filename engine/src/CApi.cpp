// The exported C functions: thin guards around one Engine. No exception
// leaves them; each answers a status.
#include "kavimoreta.h"

#include "ClientLogin.h"
#include "DownloadLoop.h"
#include "Engine.h"

#include <memory>
#include <mutex>

using kavimo::engine::Engine;

namespace {

// Init and UnInit run one at a time; the other calls only need the engine
// pointer, which they use under g_engineMutex while UnInit stops the engine
// outside it (a callback may call GetProgInfo while UnInit waits for it).
std::mutex g_lifecycleMutex;
// Every call takes this lock only for the moment it reads or swaps g_engine, so the pointer is
// either null or an engine whose start() already succeeded.
std::mutex g_engineMutex;
std::unique_ptr<Engine> g_engine;

} // namespace

extern "C" {

KAVIMORETA_API int32_t KAVIMORETA_CALL Initkavimoreta(int32_t, KavimoretaNotify4 callback1, KavimoretaNotify4 callback2,
                                                      KavimoretaNotify2 callback3, KavimoretaNotify2 callback4)
{
    try {
        // Callbacks run on the download loop's thread, and stopping the engine joins that thread,
        // so an UnInit from a callback would wait on itself; Init is refused there too.
        if (kavimo::engine::DownloadLoop::onLoopThread())
            return KAVIMORETA_E_STATE;
        std::lock_guard lifecycle(g_lifecycleMutex);
        {
            std::lock_guard lock(g_engineMutex);
            // Checked under the lifecycle lock, so no other Init can install an engine between
            // this check and the assignment below.
            if (g_engine)
                return KAVIMORETA_E_STATE;
        }
        kavimo::engine::EngineCallbacks callbacks;
        // A null callback leaves its std::function empty, and Engine::completed checks for that
        // before calling.
        if (callback1)
            callbacks.unusedFourInts1 = [callback1](int32_t a, int32_t b, int32_t c, int32_t d) { callback1(a, b, c, d); };
        if (callback2)
            callbacks.unusedFourInts2 = [callback2](int32_t a, int32_t b, int32_t c, int32_t d) { callback2(a, b, c, d); };
        if (callback3)
            callbacks.unusedTwoInts = [callback3](int32_t a, int32_t b) { callback3(a, b); };
        if (callback4)
            callbacks.downloadComplete = [callback4](int32_t stream, int32_t percent) { callback4(stream, percent); };
        // Sharing is set in the engine's own settings file; a missing file
        // leaves the defaults.
        auto engine = std::make_unique<Engine>(
            kavimo::engine::EngineSettings::load(kavimo::engine::EngineSettings::defaultSettingsFile()),
            std::move(callbacks));
        // On failure the engine has already torn itself down, and the unique_ptr destroys it on
        // return, so g_engine stays null.
        if (!engine->start())
            return KAVIMORETA_E_SYSTEM;
        std::lock_guard lock(g_engineMutex);
        g_engine = std::move(engine);
        return KAVIMORETA_OK;
    } catch (...) {
        return KAVIMORETA_E_INTERNAL;
    }
}

KAVIMORETA_API int32_t KAVIMORETA_CALL UnInitkavimoreta(void)
{
    try {
        if (kavimo::engine::DownloadLoop::onLoopThread())
            return KAVIMORETA_E_STATE;
        std::lock_guard lifecycle(g_lifecycleMutex);
        // Logins are aborted before the engine is looked at, because ClientLoginIn runs without an
        // engine; with none, UnInit still aborts them and then answers KAVIMORETA_E_STATE.
        kavimo::engine::abortLogins();
        std::unique_ptr<Engine> engine;
        {
            std::lock_guard lock(g_engineMutex);
            // Once moved out, other calls see null and answer 0 while stop() runs outside
            // g_engineMutex; the engine is destroyed when this scope ends.
            engine = std::move(g_engine);
        }
        if (!engine)
            return KAVIMORETA_E_STATE;
        engine->stop();
        return KAVIMORETA_OK;
    } catch (...) {
        return KAVIMORETA_E_INTERNAL;
    }
}

KAVIMORETA_API uint8_t KAVIMORETA_CALL SetProgramInfo(const char* contentAddress, int32_t, int32_t, int32_t,
                                                      char* playAddress)
{
    try {
        if (!contentAddress || !playAddress)
            return 0;
        std::lock_guard lock(g_engineMutex);
        if (!g_engine)
            return 0;
        return g_engine->setProgramInfo(contentAddress, playAddress, KAVIMORETA_PLAY_ADDRESS_SIZE) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

KAVIMORETA_API uint8_t KAVIMORETA_CALL GetProgInfo(int32_t stream, int32_t* percent, int32_t* downloadedKiB,
                                                   int32_t* totalKiB)
{
    try {
        std::optional<Engine::Progress> progress;
        {
            std::lock_guard lock(g_engineMutex);
            if (!g_engine)
                return 0;
            // The Progress is copied out so that the conversions below run without the lock.
            progress = g_engine->progress(stream);
        }
        if (!progress)
            return 0;
        const auto kib = [](std::uint64_t bytes) {
            // Whole KiB, rounded down and clamped: 5,000,000 bytes gives 4882, and anything past
            // INT32_MAX KiB gives INT32_MAX.
            return static_cast<int32_t>(std::min<std::uint64_t>(bytes / 1024, INT32_MAX));
        };
        if (percent)
            *percent = progress->percent;
        if (downloadedKiB)
            *downloadedKiB = kib(progress->downloaded);
        if (totalKiB)
            *totalKiB = progress->length ? kib(*progress->length) : -1;
        return 1;
    } catch (...) {
        return 0;
    }
}

KAVIMORETA_API int32_t KAVIMORETA_CALL ClientLoginIn(int32_t clientId, const char* siteBaseUrl)
{
    try {
        return kavimo::engine::clientLogin(clientId, siteBaseUrl);
    } catch (...) {
        return KAVIMORETA_E_INTERNAL;
    }
}

} // extern "C"
