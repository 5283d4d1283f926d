// render: a movie's stage after a number of frames, as a PNG.
#include "ToolCommand.h"
#include "swfrender/SwfPlayer.h"

#include <QRegularExpression>
#include <cstdio>

namespace {

int fail(const QString& message) {
    std::fprintf(stderr, "kavimo-tool render: %s\n", qUtf8Printable(message));
    return 1;
}

int usageError() {
    std::fprintf(stderr, "usage: kavimo-tool render FILE --frames N [--quality low|high] "
                         "[--size WxH] --out FILE.png\n");
    return 2;
}

int render(const QStringList& args) {
    QString input, output;
    int frames = -1;
    auto quality = kavimo::swf::RenderQuality::High;
    QSize size;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "--frames" && hasValue) {
            bool ok = false;
            frames = args[++i].toInt(&ok);
            if (!ok || frames < 1)
                return fail("--frames needs a whole number of at least 1");
        } else if (a == "--quality" && hasValue) {
            const QString q = args[++i];
            if (q == "low")
                quality = kavimo::swf::RenderQuality::Low;
            else if (q != "high")
                return fail("--quality is low or high");
        } else if (a == "--size" && hasValue) {
            static const QRegularExpression form("^(\\d{1,5})x(\\d{1,5})$");
            const auto m = form.match(args[++i]);
            if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1 ||
                m.captured(1).toInt() > 8192 || m.captured(2).toInt() > 8192)
                return fail("--size is WxH, each from 1 to 8192");
            size = QSize(m.captured(1).toInt(), m.captured(2).toInt());
        } else if (a == "--out" && hasValue) {
            output = args[++i];
        } else if (!a.startsWith("--") && input.isEmpty()) {
            input = a;
        } else {
            return usageError();
        }
    }
    if (input.isEmpty() || output.isEmpty() || frames < 1)
        return usageError();
    if (!kavimo::tool::regularFileOrReport("render", input))
        return 1;
    QString error;
    auto movie = kavimo::swf::loadSwfFile(input, error);
    if (!movie)
        return fail(input + ": " + error);
    kavimo::swf::SwfPlayer player(movie);
    for (int f = 1; f < frames; ++f)
        player.tick();
    QImage image = player.render(size, quality);
    if (!image.convertToFormat(QImage::Format_RGBA8888).save(output, "PNG"))
        return fail("cannot write " + output);
    return 0;
}

} // namespace

KAVIMO_TOOL_COMMAND("render", render,
                    "render FILE --frames N [--quality low|high] [--size WxH] --out FILE.png");
