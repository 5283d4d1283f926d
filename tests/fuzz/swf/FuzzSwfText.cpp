// Draws the texts of arbitrary bytes: a whole movie (FWS/CWS/ZWS) has every
// text of it drawn; anything else is one definition tag, its kind chosen by
// the first byte, drawn beside a well-formed font so that layout runs too.
#include "SwfWriter.h"
#include "swf/SwfMovie.h"
#include "swfrender/Fonts.h"
#include "swfrender/Text.h"

#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

using namespace kavimo::swf;

namespace {

void check(const std::optional<TextGeometry>& geometry, const QString& error) {
    if (!geometry && error.isEmpty())
        std::abort(); // a refusal always says why
}

// A font of two square glyphs with layout, as id 1.
QByteArray wellFormedFont(int version) {
    writer::FontData font;
    font.id = 1;
    font.version = version;
    font.name = "_sans";
    for (char16_t code : {u'A', u'B'}) {
        writer::FontGlyph g;
        g.code = code;
        g.advance = 1100;
        ShapeRecord move;
        move.hasMoveTo = true;
        move.moveY = -1000;
        move.hasFill1 = true;
        move.fill1 = 1;
        ShapeRecord edge;
        edge.kind = ShapeRecord::Kind::StraightEdge;
        edge.dx = 1000;
        g.records = {move, edge};
        font.glyphs.push_back(g);
    }
    font.ascent = 900;
    font.descent = 200;
    return writer::defineFont(font);
}

} // namespace

// The system's font library keeps what it looked up in caches of its own,
// which the leak checker cannot see through; our code has no part in them.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // System fonts need a GUI application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (bytes.size() >= 3 &&
        (bytes.startsWith("FWS") || bytes.startsWith("CWS") || bytes.startsWith("ZWS"))) {
        MovieLimits limits;
        limits.maxMemory = 64u * 1024 * 1024;
        QString error;
        const auto movie = readSwfMovie(bytes, &error, limits);
        if (!movie)
            return 0;
        for (const auto& [id, character] : movie->characters) {
            const auto* d = std::get_if<RawDefinition>(character.get());
            if (!d)
                continue;
            if (d->code == TagDefineText || d->code == TagDefineText2 ||
                d->code == TagDefineEditText) {
                error.clear();
                check(buildTextGeometry(*movie, id, error), error);
            } else if (d->code == TagDefineFont || d->code == TagDefineFont2 ||
                       d->code == TagDefineFont3) {
                error.clear();
                if (!fontFromMovie(*movie, id, error) && error.isEmpty())
                    std::abort();
            }
        }
        return 0;
    }
    if (bytes.isEmpty())
        return 0;
    static const int kinds[] = {TagDefineFont,     TagDefineFont2,     TagDefineFont3,
                                TagDefineText,     TagDefineText2,     TagDefineEditText,
                                TagDefineFontInfo, TagDefineFontInfo2, TagDefineFontAlignZones};
    const int code = kinds[std::uint8_t(bytes[0]) % std::size(kinds)];
    const bool font3 = std::uint8_t(bytes[0]) & 0x80;
    SwfMovie movie;
    movie.header.version = (std::uint8_t(bytes[0]) & 0x40) ? 5 : 10;
    const QByteArray content = bytes.sliced(1).toByteArray();
    const bool extra =
        code == TagDefineFontInfo || code == TagDefineFontInfo2 || code == TagDefineFontAlignZones;
    const bool isFont = code == TagDefineFont || code == TagDefineFont2 || code == TagDefineFont3;
    if (!isFont) {
        movie.characters[1] = std::make_shared<const Character>(RawDefinition{
            font3 ? TagDefineFont3 : TagDefineFont2, 1, wellFormedFont(font3 ? 3 : 2)});
    }
    if (extra)
        movie.characterExtras[1].push_back(RawDefinition{code, 1, content});
    else
        movie.characters[2] = std::make_shared<const Character>(RawDefinition{code, 2, content});
    QString error;
    if (isFont || extra) {
        const std::uint16_t id = isFont ? 2 : 1;
        if (!fontFromMovie(movie, id, error) && error.isEmpty())
            std::abort();
        // The fuzzed font drawn by a field that uses it.
        if (isFont) {
            writer::EditTextData field;
            field.id = 3;
            field.bounds = {0, 4000, 0, 2000};
            field.fontId = 2;
            field.useOutlines = true;
            field.wordWrap = field.multiline = true;
            field.initialText = "AB BA\rA";
            movie.characters[3] = std::make_shared<const Character>(
                RawDefinition{TagDefineEditText, 3, writer::defineEditText(field)});
            error.clear();
            check(buildTextGeometry(movie, 3, error), error);
        }
        return 0;
    }
    check(buildTextGeometry(movie, 2, error), error);
    return 0;
}
