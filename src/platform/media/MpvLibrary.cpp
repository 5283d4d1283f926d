/*
 * Loads libmpv once, on demand, into a table with one pointer per function named in
 * KAVIMO_MPV_FUNCTIONS. mpvApi runs the load under std::call_once, and preloadMpv runs the same
 * call on a background thread, so any caller that arrives during the load waits for it.
 * mpvLibraryFound only looks for a file whose ELF class, byte order and machine match this
 * process, under the names and folders the loader searches. The single Loader is a function-local
 * static whose destructor joins the preload thread.
 */
#include "platform/media/MpvLibrary.h"

#include "platform/media/LoaderCache.h"

#include <QDir>
#include <QFile>
#include <QLibrary>
#include <QStringList>

#include <elf.h>

#include <mutex>
#include <thread>

namespace kavimo {
namespace {

// The client API version keeps the major number in its upper 16 bits; for example, 0x00020003
// gives 2.
constexpr int kMpvMajor = int(MPV_CLIENT_API_VERSION >> 16);

// The ELF class, byte order and machine of a file, the part that tells
// whether this program can load it.
QByteArray elfKind(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The 16 bytes of e_ident, then the two-byte e_type and the two-byte e_machine, make 20 bytes;
    // the kind is the class and data bytes plus the last two.
    const QByteArray head = file.read(sizeof(Elf64_Ehdr::e_ident) + 4);
    if (head.size() < int(sizeof(Elf64_Ehdr::e_ident) + 4) || !head.startsWith(ELFMAG))
        return {};
    // e_machine follows e_ident and e_type in both classes.
    return head.mid(EI_CLASS, 2) + head.right(2);
}

bool loadableLibrary(const QString& path, const QByteArray& ownKind) {
    // When this process's own kind cannot be read, ownKind is empty and no candidate matches.
    return !ownKind.isEmpty() && elfKind(path) == ownKind;
}

struct Loader {
    std::once_flag once;
    MpvApi api;
    // Set only when every function resolved; otherwise mpvApi returns nullptr.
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
        // Tries the versioned name first, then the bare one.
        library.setFileNameAndVersion(QStringLiteral("mpv"), kMpvMajor);
        if (!library.load()) {
            library.setFileName(QStringLiteral("mpv"));
            if (!library.load())
                return;
        }
        bool complete = true;
// A missing symbol makes complete false but does not stop the rest from being resolved.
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
    // call_once makes a caller wait for a load already running on the preload thread instead of
    // loading a second time.
    std::call_once(l.once, [&l] { l.load(); });
    return l.loaded ? &l.api : nullptr;
}

bool mpvLibraryFound() {
    const QByteArray own = elfKind(QStringLiteral("/proc/self/exe"));
    // The names QLibrary tries, in its order.
    const QStringList names = {QStringLiteral("libmpv.so.%1").arg(kMpvMajor),
                               QStringLiteral("libmpv.so")};
    const QStringList folders =
        qEnvironmentVariable("LD_LIBRARY_PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QFile cacheFile(QStringLiteral("/etc/ld.so.cache"));
    const QByteArray cache = cacheFile.open(QIODevice::ReadOnly) ? cacheFile.readAll() : QByteArray();
    const QStringList system = {QStringLiteral("/lib64"), QStringLiteral("/usr/lib64"),
                                QStringLiteral("/lib"), QStringLiteral("/usr/lib")};
    // For each name in turn, the search goes through LD_LIBRARY_PATH, then the loader cache, then
    // the system folders, and stops at the first match.
    for (const QString& name : names) {
        for (const QString& folder : folders) {
            if (loadableLibrary(QDir(folder).filePath(name), own))
                return true;
        }
        for (const std::string& path : loaderCachePaths(std::string_view(cache.constData(), std::size_t(cache.size())),
                                                            name.toStdString())) {
            if (loadableLibrary(QString::fromStdString(path), own))
                return true;
        }
        for (const QString& folder : system) {
            if (loadableLibrary(QDir(folder).filePath(name), own))
                return true;
        }
    }
    return false;
}

void preloadMpv() {
    Loader& l = loader();
    // The thread stays joinable until the Loader is destroyed, so only the first call starts one.
    if (!l.preload.joinable())
        l.preload = std::thread([] { mpvApi(); });
}

} // namespace kavimo
