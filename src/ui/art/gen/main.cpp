// kavimo-artgen: draws the client's pictures.
//   kavimo-artgen --out DIR      writes DIR/NAME.png for every designed picture
//   kavimo-artgen --sheet FILE   writes a contact sheet to look at
//   kavimo-artgen --list         prints NAME WIDTHxHEIGHT lines
#include "Catalog.h"

#include <QDir>
#include <QGuiApplication>
#include <cstdio>

namespace kavimo::artgen {

// Built once, on first call, from the ART lines of the included list. Their order is the order of
// written files, sheet cells and --list output.
const std::vector<Entry>& entries() {
    static const std::vector<Entry> list = {
#define ART(name, w, h) {QStringLiteral(#name), QSize(w, h)},
#include "../ArtList.inc"
#undef ART
    };
    return list;
}

// Returns a null image when no drawing has the entry's name. Otherwise it paints on a transparent
// canvas of the designed size and hands the drawing that size.
QImage render(const Registry& drawings, const Entry& e) {
    const auto it = drawings.find(e.name);
    if (it == drawings.end())
        return {};
    QImage img(e.size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    it->second(p, QSizeF(e.size));
    p.end();
    // Converts from premultiplied to straight alpha before returning.
    return img.convertToFormat(QImage::Format_ARGB32);
}

Registry allDrawings() {
    Registry r;
    addTopBarArt(r);
    addFrameArt(r);
    addListArt(r);
    addPlayerArt(r);
    return r;
}

} // namespace kavimo::artgen

namespace {

// Exit status 2 marks wrong arguments; 1 marks a failure while working.
int usage() {
    std::fputs("usage: kavimo-artgen --out DIR | --sheet FILE | --list\n", stderr);
    return 2;
}

// Stops at the first picture that has no drawing or cannot be saved; files written before it stay
// in the directory.
int writeAll(const QString& dir, const kavimo::artgen::Registry& drawings) {
    if (!QDir().mkpath(dir)) {
        std::fprintf(stderr, "kavimo-artgen: cannot create %s\n", qPrintable(dir));
        return 1;
    }
    for (const auto& e : kavimo::artgen::entries()) {
        const QImage img = kavimo::artgen::render(drawings, e);
        if (img.isNull()) {
            std::fprintf(stderr, "kavimo-artgen: no drawing for %s\n", qPrintable(e.name));
            return 1;
        }
        const QString file = dir + QLatin1Char('/') + e.name + QStringLiteral(".png");
        if (!img.save(file, "PNG")) {
            std::fprintf(stderr, "kavimo-artgen: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Drawing needs fonts but never a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2)
        return usage();
    // The registry is built before any command runs, so even --list fails when a drawing's name is
    // not listed. A listed name without a drawing is caught only by --out.
    const auto drawings = kavimo::artgen::allDrawings();
    // A drawing without a designed size is a mistake too: nothing would ship it.
    for (const auto& drawing : drawings) {
        const QString& name = drawing.first;
        const auto& list = kavimo::artgen::entries();
        if (std::none_of(list.begin(), list.end(), [&](const auto& e) { return e.name == name; })) {
            std::fprintf(stderr, "kavimo-artgen: %s is not in the list\n", qPrintable(name));
            return 1;
        }
    }
    if (args[1] == QLatin1String("--list")) {
        for (const auto& e : kavimo::artgen::entries())
            std::printf("%s %dx%d\n", qPrintable(e.name), e.size.width(), e.size.height());
        return 0;
    }
    // --out and --sheet each take exactly one argument after the option.
    if (args.size() != 3)
        return usage();
    if (args[1] == QLatin1String("--out"))
        return writeAll(args[2], drawings);
    if (args[1] == QLatin1String("--sheet")) {
        if (!kavimo::artgen::contactSheet(drawings).save(args[2], "PNG")) {
            std::fprintf(stderr, "kavimo-artgen: cannot write %s\n", qPrintable(args[2]));
            return 1;
        }
        return 0;
    }
    return usage();
}
