// fetch: resolves a programme through the delivery engine, shows the
// download's progress, then reads the complete stream back through its play
// address into a file. Exits 0 only when the file holds the whole stream.
#include "ToolCommand.h"
#include "catalog/ContentItem.h"
#include "delivery/ContentAddress.h"
#include "delivery/EngineBinding.h"
#include "kavimoreta.h"

#include <QFile>
#include <QThread>
#include <cstdio>
#include <curl/curl.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "fetch BASE_URL ID TYPE --out FILE";

std::size_t writeToFile(char* data, std::size_t size, std::size_t count, void* file)
{
    const auto bytes = static_cast<qint64>(size * count);
    return static_cast<QFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

// Reads playAddress into path through a temporary file, so that a broken
// read never leaves a half file under the name asked for.
bool readBack(const QString& playAddress, const QString& path, QString& error)
{
    QFile file(path + ".part");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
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
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &writeToFile);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &file);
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
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == "--out" && i + 1 < args.size())
            out = args[++i];
        else if (args[i].startsWith("--out="))
            out = args[i].mid(6);
        else
            positional << args[i];
    }
    if (positional.size() != 3 || out.isEmpty()) {
        std::fprintf(stderr, "usage: kavimo-tool %s\n", kUsage);
        return 2;
    }

    kavimo::EngineBinding engine(0);
    if (!engine.started()) {
        std::fprintf(stderr, "kavimo-tool fetch: the delivery engine did not start\n");
        return 1;
    }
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

    // Progress goes to the terminal: one updated line on a terminal, a line
    // per tenth otherwise.
    const bool terminal = ::isatty(STDERR_FILENO) != 0;
    int shown = -1;
    for (;;) {
        int32_t percent = 0;
        int32_t downloaded = 0;
        int32_t total = 0;
        if (!GetProgInfo(static_cast<int32_t>(item.streamId), &percent, &downloaded, &total)) {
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
        if (percent == 100)
            break;
        QThread::msleep(200);
    }

    QString error;
    if (!readBack(item.playAddress, out, error)) {
        std::fprintf(stderr, "kavimo-tool fetch: %s\n", qPrintable(error));
        return 1;
    }
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("fetch", fetch, kUsage);
