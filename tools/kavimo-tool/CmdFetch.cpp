// fetch: resolves a programme through the delivery engine, shows the
// download's progress, and reads the stream through its play address into a
// file. The reading runs beside the download, as a player's would, so that
// the bytes are copied as they arrive; when it fails (the content changed,
// say) the complete stream is read once more. Exits 0 only when the file
// holds the whole, complete stream. The engine runs in this process with
// its settings file, so that the tool can take it into the swarm alone
// (--peers-only) or keep it there (--seed), and report where the bytes came
// from.
#include "Engine.h"
#include "ToolCommand.h"
#include "catalog/ContentItem.h"
#include "delivery/ContentAddress.h"
#include "delivery/DeliveryEngine.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <curl/curl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "fetch BASE_URL ID TYPE --out FILE [--peers-only] [--seed SECONDS]";

// The engine of this process, as the content address resolution sees one.
class InProcessEngine : public kavimo::DeliveryEngine {
public:
    explicit InProcessEngine(kavimo::engine::Engine& engine) : m_engine(engine) {}
    bool setProgramInfo(const char* contentAddress, std::int32_t, std::int32_t, std::int32_t, char* buffer,
                        std::size_t size) override
    {
        return contentAddress && m_engine.setProgramInfo(contentAddress, buffer, size);
    }
    bool getProgInfo(std::int32_t stream, std::int32_t* percent) override
    {
        const auto progress = m_engine.progress(stream);
        if (progress && percent)
            *percent = progress->percent;
        return progress.has_value();
    }

private:
    kavimo::engine::Engine& m_engine;
};

void printTraffic(const kavimo::engine::Engine& engine)
{
    const auto traffic = engine.traffic();
    std::fprintf(stderr, "swarm: peers=%llu webseed=%llu http=%llu uploaded=%llu banned=%d\n",
                 static_cast<unsigned long long>(traffic.swarm.peerBytes),
                 static_cast<unsigned long long>(traffic.swarm.webSeedBytes),
                 static_cast<unsigned long long>(traffic.httpBytes),
                 static_cast<unsigned long long>(traffic.swarm.uploadedBytes), traffic.swarm.bannedPeers);
}

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    const auto bytes = static_cast<qint64>(size * count);
    return static_cast<QFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

int stopWhenCancelled(void* cancelled, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool>*>(cancelled)->load() ? 1 : 0;
}

// Reads playAddress into path through a temporary file, so that a broken
// read never leaves a half file under the name asked for. Setting cancelled
// ends the read as failed.
bool readBack(const QString& playAddress, const QString& path, QString& error, const std::atomic<bool>& cancelled)
{
    QFile file(path + ".part");
    // Large writes straight to the file, without a copy into a buffer.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        error = "cannot write " + file.fileName() + ": " + file.errorString();
        return false;
    }
    CURL* curl = curl_easy_init();
    if (!curl) {
        error = "no HTTP client";
        return false;
    }
    const QByteArray url = playAddress.toUtf8();
    curl_easy_setopt(curl, CURLOPT_URL, url.constData());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, 512L * 1024);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &stopWhenCancelled);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(&cancelled));
    const CURLcode code = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    const bool flushed = file.flush();
    file.close();
    if (code != CURLE_OK || !flushed) {
        error = code != CURLE_OK ? QString("reading the play address failed: ") + curl_easy_strerror(code)
                                 : "cannot write " + file.fileName();
        file.remove();
        return false;
    }
    QFile::remove(path);
    if (!file.rename(path)) {
        error = "cannot rename " + file.fileName() + " to " + path;
        file.remove();
        return false;
    }
    return true;
}

int fetch(const QStringList& args)
{
    QStringList positional;
    QString out;
    bool peersOnly = false;
    int seedSeconds = 0;
    bool usage = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size()) {
            out = args[++i];
        } else if (args[i].startsWith("--out=")) {
            out = args[i].mid(6);
        } else if (args[i] == "--peers-only") {
            peersOnly = true;
        } else if (args[i] == "--seed" && i + 1 < args.size()) {
            bool ok = false;
            seedSeconds = args[++i].toInt(&ok);
            usage = usage || !ok || seedSeconds < 0;
        } else if (args[i].startsWith("--")) {
            usage = true;
        } else {
            positional << args[i];
        }
    }
    if (usage || positional.size() != 3 || out.isEmpty()) {
        std::fprintf(stderr, "usage: kavimo-tool %s\n", kUsage);
        return 2;
    }

    std::string warnings;
    auto settings = kavimo::engine::EngineSettings::load(kavimo::engine::EngineSettings::defaultSettingsFile(), &warnings);
    if (!warnings.empty())
        std::fprintf(stderr, "%s\n", warnings.c_str());
    if (peersOnly && !settings.sharing.enabled) {
        std::fprintf(stderr, "kavimo-tool fetch: --peers-only needs sharing, which the settings file turns off\n");
        return 2;
    }
    settings.sharing.peersOnly = peersOnly;
    kavimo::engine::Engine core(settings, {});
    if (!core.start()) {
        std::fprintf(stderr, "kavimo-tool fetch: the delivery engine did not start\n");
        return 1;
    }
    if (peersOnly && !core.traffic().sharing) {
        std::fprintf(stderr, "kavimo-tool fetch: sharing could not start (no stream folder?)\n");
        return 1;
    }
    // Printed once the engine has stopped and counted its last bytes.
    struct Report {
        kavimo::engine::Engine& engine;
        ~Report()
        {
            engine.stop();
            printTraffic(engine);
        }
    } report{core};
    InProcessEngine engine(core);
    kavimo::ContentItem item;
    item.id = positional[1];
    item.type = positional[2];
    kavimo::ResolveContentAddress(item, positional[0], engine); // a bad id throws; main reports it
    if (item.playAddress.isEmpty()) {
        std::fprintf(stderr, "kavimo-tool fetch: the engine refused the content address %s\n",
                     qPrintable(item.sourceAddress));
        return 1;
    }
    std::printf("%s\n", item.playAddress.toUtf8().constData());
    std::fflush(stdout);

    // The stream is read while it downloads; the progress loop below wakes
    // when the reading ends.
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::condition_variable readEnded;
    bool readDone = false;
    bool readOk = false;
    QString readError;
    std::thread reader([&] {
        QString error;
        const bool ok = readBack(item.playAddress, out, error, cancelled);
        std::lock_guard lock(mutex);
        readOk = ok;
        readError = error;
        readDone = true;
        readEnded.notify_all();
    });
    struct Join {
        std::thread& thread;
        std::atomic<bool>& cancelled;
        ~Join()
        {
            cancelled = true;
            thread.join();
        }
    } join{reader, cancelled};

    // Progress goes to the terminal: one updated line on a terminal, a line
    // per tenth otherwise.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int shown = -1;
    for (;;) {
        int32_t percent = 0;
        int32_t downloaded = 0;
        int32_t total = 0;
        const auto progress = core.progress(static_cast<int32_t>(item.streamId));
        if (progress) {
            percent = progress->percent;
            downloaded = static_cast<int32_t>(std::min<std::uint64_t>(progress->downloaded / 1024, INT32_MAX));
            total = progress->length ? static_cast<int32_t>(std::min<std::uint64_t>(*progress->length / 1024, INT32_MAX)) : -1;
        }
        if (!progress) {
            if (terminal && shown >= 0)
                std::fputc('\n', stderr);
            std::fprintf(stderr, "kavimo-tool fetch: the download of %s failed\n", qPrintable(item.sourceAddress));
            return 1;
        }
        if (terminal) {
            std::fprintf(stderr, "\r%3d%%  %d KiB", percent, downloaded);
            if (total >= 0)
                std::fprintf(stderr, " of %d KiB", total);
            if (percent == 100)
                std::fputc('\n', stderr);
            std::fflush(stderr);
        } else if (percent / 10 != shown / 10 || percent == 100) {
            std::fprintf(stderr, "%d%%\n", percent);
        }
        shown = percent;
        std::unique_lock lock(mutex);
        if (percent == 100 && readDone)
            break;
        // Once the reading has ended, the completion is a moment away.
        readEnded.wait_for(lock, readDone ? std::chrono::milliseconds(2) : std::chrono::milliseconds(200),
                           [&] { return readDone; });
    }

    std::unique_lock lock(mutex);
    const bool readFine = readOk;
    lock.unlock();
    if (!readFine) {
        // The stream is complete now; read it whole once more.
        QString error;
        const std::atomic<bool> never{false};
        if (!readBack(item.playAddress, out, error, never)) {
            std::fprintf(stderr, "kavimo-tool fetch: %s\n", qPrintable(error));
            return 1;
        }
    }
    if (seedSeconds > 0) {
        // Others may take the copy from here meanwhile.
        std::this_thread::sleep_for(std::chrono::seconds(seedSeconds));
    }
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("fetch", fetch, kUsage);
