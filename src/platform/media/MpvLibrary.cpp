#include "platform/media/MpvLibrary.h"

#include <QLibrary>

#include <mutex>
#include <thread>

namespace kavimo {
namespace {

struct Loader {
    std::once_flag once;
    MpvApi api;
    bool loaded = false;
    std::thread preload;

    ~Loader() {
        if (preload.joinable())
            preload.join();
    }

    void load() {
        // The library stays loaded for the whole run: cores may live until
        // the end. The soname's number is the client API's major version.
        static QLibrary library;
        library.setFileNameAndVersion(QStringLiteral("mpv"), int(MPV_CLIENT_API_VERSION >> 16));
        if (!library.load()) {
            library.setFileName(QStringLiteral("mpv"));
            if (!library.load())
                return;
        }
        bool complete = true;
#define KAVIMO_MPV_RESOLVE(name)                                                                   \
    api.name = reinterpret_cast<decltype(api.name)>(library.resolve(#name));                       \
    complete = complete && api.name;
        KAVIMO_MPV_FUNCTIONS(KAVIMO_MPV_RESOLVE)
#undef KAVIMO_MPV_RESOLVE
        loaded = complete;
    }
};

Loader& loader() {
    static Loader instance;
    return instance;
}

} // namespace

const MpvApi* mpvApi() {
    Loader& l = loader();
    std::call_once(l.once, [&l] { l.load(); });
    return l.loaded ? &l.api : nullptr;
}

void preloadMpv() {
    Loader& l = loader();
    if (!l.preload.joinable())
        l.preload = std::thread([] { mpvApi(); });
}

} // namespace kavimo
