// inspect: what the players see in a programme file.
#include "ToolCommand.h"
#include "platform/ExternalCall.h"
#include "platform/media/MediaProbe.h"
#include "swf/SwfStream.h"

#include <QFile>
#include <clocale>
#include <cmath>
#include <cstdio>

namespace {

// Doubles are printed through kavimo::formatExternalNumber, as UTF-8 bytes ready for printf's %s.
QByteArray number(double value) {
    return kavimo::formatExternalNumber(value).toUtf8();
}

int inspectSwf(const QString& path, QFile& file) {
    kavimo::swf::SwfStream stream;
    // The file is fed in chunks of 1 << 20 = 1048576 bytes until the stream is complete or failed
    // or the file ends; an empty read also stops the loop.
    while (!file.atEnd() && !stream.isComplete() && !stream.failed()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        stream.append(chunk);
    }
    // finish() lets a stream that ran out of input before its header settle; if there is still no
    // header, its error is reported with exit 1.
    if (!stream.hasHeader() && !stream.failed())
        stream.finish();
    if (!stream.hasHeader()) {
        std::fprintf(stderr, "kavimo-tool inspect: %s: %s\n", qPrintable(path),
                     qPrintable(stream.error()));
        return 1;
    }
    const auto& h = stream.header();
    std::printf("kind=swf version=%d width=%s height=%s rate=%s frames=%d\n", h.version,
                number(h.widthPixels()).constData(), number(h.heightPixels()).constData(),
                number(h.frameRate()).constData(), int(h.frameCount));
    return 0;
}

int inspect(const QStringList& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: kavimo-tool inspect FILE\n");
        return 2;
    }
    const QString& path = args[0];
    // regularFileOrReport reports the problem itself, so here the command only exits with 1.
    if (!kavimo::tool::regularFileOrReport("inspect", path))
        return 1;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kavimo-tool inspect: cannot read %s\n", qPrintable(path));
        return 1;
    }
    // peek leaves the three bytes unread, so inspectSwf parses the stream from the first byte.
    const QByteArray start = file.peek(3);
    if (start == "FWS" || start == "CWS" || start == "ZWS")
        return inspectSwf(path, file);
    // The file is closed because probeMedia takes the path, not the open file.
    file.close();

    // mpv reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");
    QString error;
    const auto info = kavimo::probeMedia(path, &error);
    if (!info) {
        std::fprintf(stderr, "kavimo-tool inspect: %s: %s\n", qPrintable(path), qPrintable(error));
        return 1;
    }
    if (info->hasVideo) {
        // The seconds the video player movie answers to "getDuration".
        std::printf("kind=video duration=%s width=%d height=%d\n", number(info->duration).constData(),
                    info->width, info->height);
    } else {
        // The audio device's length, in whole milliseconds, as seconds.
        const double length = std::llround(std::max(0.0, info->duration) * 1000.0) / 1000.0;
        // E.g. 12.3456 seconds rounds to 12346 ms and gives 12.346; a negative duration gives 0.
        std::printf("kind=audio duration=%s\n", number(length).constData());
    }
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("inspect", inspect, "inspect FILE");
