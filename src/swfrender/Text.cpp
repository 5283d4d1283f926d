#include "swfrender/Text.h"

#include "swf/SwfRecordReader.h"
#include "swfrender/DeviceFonts.h"
#include "swfrender/Fonts.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QTextBoundaryFinder>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

namespace kavimo::swf {

namespace {

// A text field keeps this much room between its edge and its text.
constexpr double kGutter = 40; // twips (2 px)
// Past these a hostile text stops growing: what was laid out so far draws.
constexpr qsizetype kMaxTextLength = 100'000; // UTF-16 units of one field
constexpr int kMaxPathElements = 2'000'000;   // of one text's drawing
// System font outlines are taken at this size and scaled.
constexpr double kReferencePixels = 1024;

QTransform toQTransform(const Matrix& m) {
    return QTransform(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

// Collects glyph outlines into pieces of one colour. Glyphs of one piece
// share a path filled odd-even, so a glyph that overlaps the ones before it
// starts a new piece rather than cutting a hole where they cross.
// Glyphs of static text are marked in their piece, each to be placed on
// whole twips of the stage when drawn; a text field's glyphs are not.
class PieceBuilder {
  public:
    explicit PieceBuilder(const QTransform& matrix = {}, bool markGlyphs = false)
        : m_matrix(matrix), m_markGlyphs(markGlyphs) {}

    bool full() const { return m_elements >= kMaxPathElements; }

    void add(const QPainterPath& outline, const QTransform& place, Rgba color,
             Qt::FillRule rule = Qt::OddEvenFill, bool device = false) {
        if (outline.isEmpty() || full())
            return;
        const QTransform glyphMatrix = place * m_matrix;
        const QPainterPath path = glyphMatrix.map(outline);
        const QRectF box = path.boundingRect();
        if (m_pieces.empty() || !(m_pieces.back().color == color) ||
            m_pieces.back().path.fillRule() != rule || m_pieces.back().device != device ||
            (rule == Qt::OddEvenFill && m_box.intersects(box))) {
            TextPiece piece;
            piece.color = color;
            piece.path.setFillRule(rule);
            piece.device = device;
            m_pieces.push_back(std::move(piece));
            m_box = QRectF();
        }
        TextPiece& piece = m_pieces.back();
        piece.path.addPath(path);
        // The glyph's elements are the last ones (the path may have closed
        // the glyph before with elements of its own).
        if (m_markGlyphs)
            piece.glyphs.push_back({int(piece.path.elementCount() - path.elementCount()),
                                    glyphMatrix.map(QPointF(0, 0))});
        m_box = m_box.united(box);
        m_elements += path.elementCount();
    }

    std::vector<TextPiece> take() { return std::move(m_pieces); }

  private:
    QTransform m_matrix;
    bool m_markGlyphs = false;
    std::vector<TextPiece> m_pieces;
    QRectF m_box; // what the last piece covers
    int m_elements = 0;
};

// Fonts are read once per drawing, however many runs use them.
class FontCache {
  public:
    explicit FontCache(const SwfMovie& movie) : m_movie(movie) {}

    const Font* get(std::uint16_t id) {
        auto it = m_fonts.find(id);
        if (it == m_fonts.end()) {
            QString error;
            it = m_fonts.emplace(id, fontFromMovie(m_movie, id, error)).first;
        }
        return it->second ? &*it->second : nullptr;
    }

    // A font of the movie by its name (one of the asked style first), for a
    // field a script gave a font name; nullptr when the movie has none.
    const Font* named(const QString& name, bool bold, bool italic) {
        const Font* any = nullptr;
        for (const auto& [id, character] : m_movie.characters) {
            const auto* d = std::get_if<RawDefinition>(character.get());
            if (!d || (d->code != 10 && d->code != 48 && d->code != 75))
                continue;
            const Font* f = get(id);
            if (!f || f->name != name)
                continue;
            if (f->bold == bold && f->italic == italic)
                return f;
            any = any ? any : f;
        }
        return any;
    }

  private:
    const SwfMovie& m_movie;
    std::map<std::uint16_t, std::optional<Font>> m_fonts;
};

QTransform glyphPlacement(const Font& font, double height, double x, double y) {
    const double scale = height / font.unitsPerEm;
    return QTransform(scale, 0, 0, scale, x, y);
}

// --- Static text --------------------------------------------------------

TextGeometry drawStaticText(const SwfMovie& movie, const StaticText& text) {
    TextGeometry geometry;
    geometry.bounds = text.bounds;
    FontCache fonts(movie);
    PieceBuilder pieces(toQTransform(text.matrix), true);
    const Font* font = nullptr;
    double height = 0;
    Rgba color;
    double x = 0, y = 0;
    for (const TextRecord& record : text.records) {
        if (record.fontId) {
            font = fonts.get(*record.fontId);
            height = record.height;
        }
        if (record.color)
            color = *record.color;
        if (record.x)
            x = *record.x;
        if (record.y)
            y = *record.y;
        for (const GlyphEntry& entry : record.glyphs) {
            // A glyph the font lacks (or a missing font) draws nothing but
            // still moves the pen, so the rest of the line stays in place.
            if (font && entry.index < font->glyphs.size())
                pieces.add(font->glyphs[entry.index].path, glyphPlacement(*font, height, x, y),
                           color);
            x += entry.advance;
        }
    }
    geometry.pieces = pieces.take();
    return geometry;
}

// --- Text fields ---------------------------------------------------------

struct Format {
    double size = 240; // twips
    Rgba color{0, 0, 0, 255};
    QString face;
    bool bold = false, italic = false;
    bool kerning = false;
    double letterSpacing = 0; // twips after each character
    bool operator==(const Format&) const = default;
};

// Text with a format index per UTF-16 unit and an alignment per paragraph;
// paragraphs are separated by '\n'.
struct StyledText {
    QString text;
    std::vector<std::size_t> formatOf;
    std::vector<Format> formats;
    std::vector<EditText::Align> aligns; // one per paragraph

    std::size_t formatIndex(const Format& f) {
        for (std::size_t i = 0; i < formats.size(); ++i)
            if (formats[i] == f)
                return i;
        formats.push_back(f);
        return formats.size() - 1;
    }
    void append(QStringView s, const Format& f) {
        if (text.size() >= kMaxTextLength)
            return;
        const std::size_t index = formatIndex(f);
        text.append(s);
        formatOf.resize(std::size_t(text.size()), index);
    }
    void paragraph(const Format& f, EditText::Align nextAlign) {
        append(u"\n", f);
        aligns.push_back(nextAlign);
    }
};

// Flash separates lines with CR; files from elsewhere bring LF or both.
StyledText plainText(const QString& text, const Format& format, EditText::Align align) {
    StyledText out;
    out.aligns.push_back(align);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out.paragraph(format, align);
        } else {
            out.append(QStringView(&text.constData()[i], 1), format);
        }
    }
    return out;
}

std::optional<Rgba> htmlColor(QString value) {
    value = value.trimmed();
    if (value.startsWith(u'#'))
        value.remove(0, 1);
    else if (value.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value.remove(0, 2);
    bool ok = false;
    const uint rgb = value.toUInt(&ok, 16);
    if (!ok || value.isEmpty() || value.size() > 6)
        return std::nullopt;
    return Rgba{std::uint8_t(rgb >> 16), std::uint8_t(rgb >> 8), std::uint8_t(rgb), 255};
}

EditText::Align htmlAlign(const QString& value, EditText::Align fallback) {
    const QString v = value.trimmed().toLower();
    if (v == u"left")
        return EditText::Left;
    if (v == u"right")
        return EditText::Right;
    if (v == u"center")
        return EditText::Center;
    if (v == u"justify")
        return EditText::Justify;
    return fallback;
}

QString htmlEntity(QStringView name) {
    if (name == u"lt")
        return QStringLiteral("<");
    if (name == u"gt")
        return QStringLiteral(">");
    if (name == u"amp")
        return QStringLiteral("&");
    if (name == u"quot")
        return QStringLiteral("\"");
    if (name == u"apos")
        return QStringLiteral("'");
    if (name == u"nbsp")
        return QString(QChar(0xa0));
    if (name.startsWith(u'#')) {
        bool ok = false;
        const bool hex = name.size() > 1 && (name[1] == u'x' || name[1] == u'X');
        const uint code = name.mid(hex ? 2 : 1).toUInt(&ok, hex ? 16 : 10);
        if (ok && code > 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff)) {
            const char32_t c = char32_t(code);
            return QString::fromUcs4(&c, 1);
        }
    }
    return {};
}

// Attributes of one tag: name=value pairs, values quoted or bare.
std::map<QString, QString> htmlAttributes(QStringView tag) {
    std::map<QString, QString> attributes;
    qsizetype i = 0;
    while (i < tag.size() && !tag[i].isSpace())
        ++i; // the tag's name
    while (i < tag.size()) {
        while (i < tag.size() && (tag[i].isSpace() || tag[i] == u'/'))
            ++i;
        const qsizetype nameStart = i;
        while (i < tag.size() && tag[i] != u'=' && !tag[i].isSpace())
            ++i;
        const QString name = tag.mid(nameStart, i - nameStart).toString().toLower();
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        QString value;
        if (i < tag.size() && tag[i] == u'=') {
            ++i;
            while (i < tag.size() && tag[i].isSpace())
                ++i;
            if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
                const QChar quote = tag[i++];
                const qsizetype valueStart = i;
                while (i < tag.size() && tag[i] != quote)
                    ++i;
                value = tag.mid(valueStart, i - valueStart).toString();
                ++i;
            } else {
                const qsizetype valueStart = i;
                while (i < tag.size() && !tag[i].isSpace())
                    ++i;
                value = tag.mid(valueStart, i - valueStart).toString();
            }
        }
        if (!name.isEmpty())
            attributes[name] = value;
    }
    return attributes;
}

// The field's HTML reduced to styled plain text: paragraphs and line breaks,
// font colour, size and face, bold and italic; other tags are dropped and
// their text kept.
StyledText htmlText(const QString& html, const Format& base, EditText::Align baseAlign) {
    StyledText out;
    out.aligns.push_back(baseAlign);
    struct Open {
        QString tag;
        Format format;
    };
    std::vector<Open> stack;
    Format format = base;
    bool paragraphHasText = false;
    bool pendingBreak = false; // a closed paragraph, broken when more text follows
    auto flushBreak = [&] {
        if (pendingBreak) {
            out.paragraph(format, out.aligns.back());
            pendingBreak = false;
        }
    };
    auto addText = [&](QStringView s) {
        flushBreak();
        out.append(s, format);
        paragraphHasText = true;
    };
    for (qsizetype i = 0; i < html.size() && out.text.size() < kMaxTextLength; ++i) {
        const QChar c = html[i];
        if (c == u'<') {
            const qsizetype end = html.indexOf(u'>', i + 1);
            if (end < 0)
                break; // an unfinished tag at the end is dropped
            const QStringView tag = QStringView(html).mid(i + 1, end - i - 1).trimmed();
            i = end;
            const bool closing = tag.startsWith(u'/');
            const QStringView body = closing ? tag.mid(1) : tag;
            qsizetype nameEnd = 0;
            while (nameEnd < body.size() && !body[nameEnd].isSpace() && body[nameEnd] != u'/')
                ++nameEnd;
            const QString name = body.first(nameEnd).toString().toLower();
            if (closing) {
                if (name == u"p" || name == u"li") {
                    pendingBreak = true;
                    paragraphHasText = false;
                }
                // Back to the format before the matching open tag.
                for (std::size_t k = stack.size(); k-- > 0;) {
                    if (stack[k].tag == name) {
                        format = stack[k].format;
                        stack.resize(k);
                        break;
                    }
                }
                continue;
            }
            const auto attributes = htmlAttributes(body);
            if (name == u"br") {
                flushBreak();
                out.paragraph(format, out.aligns.back());
                continue;
            }
            if (name == u"p" || name == u"li") {
                if (paragraphHasText)
                    pendingBreak = true;
                EditText::Align align = baseAlign;
                if (const auto it = attributes.find(QStringLiteral("align"));
                    it != attributes.end())
                    align = htmlAlign(it->second, align);
                flushBreak();
                out.aligns.back() = align;
                paragraphHasText = false;
                continue;
            }
            if (name == u"font" || name == u"b" || name == u"i" || name == u"u") {
                stack.push_back({name, format});
                if (name == u"b")
                    format.bold = true;
                if (name == u"i")
                    format.italic = true;
                if (const auto it = attributes.find(QStringLiteral("color"));
                    it != attributes.end())
                    if (const auto color = htmlColor(it->second))
                        format.color = Rgba{color->r, color->g, color->b, format.color.a};
                if (const auto it = attributes.find(QStringLiteral("size"));
                    it != attributes.end()) {
                    const QString v = it->second.trimmed();
                    bool ok = false;
                    const double pixels = v.toDouble(&ok);
                    if (ok) {
                        const bool relative = v.startsWith(u'+') || v.startsWith(u'-');
                        const double size = relative ? format.size + pixels * 20 : pixels * 20;
                        format.size = std::clamp(size, 20.0, 127.0 * 20 * 10);
                    }
                }
                if (const auto it = attributes.find(QStringLiteral("kerning"));
                    it != attributes.end())
                    format.kerning = it->second.trimmed() == u"1";
                if (const auto it = attributes.find(QStringLiteral("letterspacing"));
                    it != attributes.end()) {
                    bool ok = false;
                    const double pixels = it->second.toDouble(&ok);
                    if (ok)
                        format.letterSpacing = std::clamp(pixels * 20, -2000.0, 2000.0);
                }
                if (const auto it = attributes.find(QStringLiteral("face")); it != attributes.end())
                    format.face = it->second;
            }
            continue;
        }
        if (c == u'&') {
            const qsizetype end = html.indexOf(u';', i + 1);
            if (end > i + 1 && end - i <= 10) {
                const QString decoded = htmlEntity(QStringView(html).mid(i + 1, end - i - 1));
                if (!decoded.isEmpty()) {
                    addText(decoded);
                    i = end;
                    continue;
                }
            }
            addText(u"&");
            continue;
        }
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < html.size() && html[i + 1] == u'\n')
                ++i;
            flushBreak();
            out.paragraph(format, out.aligns.back());
            paragraphHasText = false;
            continue;
        }
        addText(QStringView(&html.constData()[i], 1));
    }
    return out;
}

// How one format's characters are measured and drawn: the movie's own
// glyphs, or a font of the system.
struct FaceMetrics {
    const Font* embedded = nullptr;
    std::shared_ptr<QFont> system; // at kReferencePixels
    std::shared_ptr<QFontMetricsF> metrics;
    // The system font's hinted glyphs, when the system has a file of it.
    std::shared_ptr<const DeviceFont> device;
    double ascent = 0, descent = 0; // twips at the format's size
};

bool haveGuiFonts() {
    // System fonts need the application's font database.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
}

// A family the system has for a name the movie gives: the name itself, the
// generic device font names mapped to the system's, and always a sans font
// with Chinese glyphs after it so that every character finds an outline.
QStringList systemFamilies(const QString& name, QFont::StyleHint& hint) {
    static const QString cjk = QStringLiteral("WenQuanYi Zen Hei");
    QStringList families;
    hint = QFont::SansSerif;
    // Names the system lacks find their look-alikes here: Flash's
    // default serif, and the sans that ours descends from.
    const QString lower = name.toLower();
    const bool serif =
        name == u"_serif" || lower == u"times new roman" || lower == u"times" || lower == u"serif";
    const bool sans = name == u"_sans" || lower == u"bitstream vera sans" || lower == u"arial" ||
                      lower == u"helvetica" || lower == u"verdana" || lower == u"sans";
    if (sans && !QFontDatabase::hasFamily(name)) {
        for (const char* f : {"DejaVu Sans", "Liberation Sans", "Noto Sans"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(f))) {
                families << QString::fromLatin1(f);
                break;
            }
    } else if (serif && !QFontDatabase::hasFamily(name)) {
        hint = QFont::Serif;
        for (const char* f : {"DejaVu Serif", "Liberation Serif", "Noto Serif"})
            if (QFontDatabase::hasFamily(QString::fromLatin1(f))) {
                families << QString::fromLatin1(f);
                break;
            }
    } else if (name == u"_typewriter") {
        hint = QFont::TypeWriter;
        families << QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    } else if (!name.isEmpty() && !name.startsWith(u'_') && QFontDatabase::hasFamily(name)) {
        families << name;
    }
    if (QFontDatabase::hasFamily(cjk))
        families << cjk;
    return families;
}

QFont systemFont(const QStringList& families, QFont::StyleHint hint, bool bold, bool italic) {
    QFont font;
    font.setStyleHint(hint);
    if (!families.isEmpty())
        font.setFamilies(families);
    font.setPixelSize(int(kReferencePixels));
    font.setBold(bold);
    font.setItalic(italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    return font;
}

class FieldFaces {
  public:
    FieldFaces(FontCache& fonts, const EditText& field)
        : m_fonts(fonts), m_field(field), m_gui(haveGuiFonts()) {}

    const FaceMetrics& get(const Format& format) {
        for (auto& [f, m] : m_faces)
            if (f == format)
                return m;
        FaceMetrics m;
        const Font* own = m_field.fontId ? m_fonts.get(*m_field.fontId) : nullptr;
        if (!own && m_field.useOutlines && !format.face.isEmpty())
            own = m_fonts.named(format.face, format.bold, format.italic);
        // The movie's outlines draw only when the field asks for them and the
        // font can lay text out; otherwise the font is named to the system.
        if (m_field.useOutlines && own && own->hasLayout && own->hasOutlines()) {
            m.embedded = own;
            m.ascent = own->ascent * format.size / own->unitsPerEm;
            m.descent = own->descent * format.size / own->unitsPerEm;
        } else if (m_gui) {
            QString name = format.face;
            if (name.isEmpty() && own)
                name = own->name;
            const bool bold = format.bold || (own && own->bold);
            const bool italic = format.italic || (own && own->italic);
            QFont::StyleHint hint = QFont::SansSerif;
            QStringList families = systemFamilies(name, hint);
            m.system = std::make_shared<QFont>(systemFont(families, hint, bold, italic));
            // The family Qt settles on comes first when the list named none.
            if (families.isEmpty() || families.size() == 1)
                families.prepend(QFontInfo(*m.system).family());
            m.device = DeviceFont::find(families, bold, italic);
            m.metrics = std::make_shared<QFontMetricsF>(*m.system);
            m.ascent = m.metrics->ascent() * format.size / kReferencePixels;
            m.descent = m.metrics->descent() * format.size / kReferencePixels;
        }
        m_faces.emplace_back(format, m);
        return m_faces.back().second;
    }

  private:
    FontCache& m_fonts;
    const EditText& m_field;
    bool m_gui;
    std::vector<std::pair<Format, FaceMetrics>> m_faces;
};

// One character (a grapheme cluster) placed on a line.
struct Cluster {
    qsizetype start = 0, length = 0; // in the styled text
    std::size_t format = 0;
    double advance = 0;
    bool space = false;
    bool breakBefore = false; // a line may start here
};

struct Line {
    std::size_t first = 0, end = 0; // clusters
    double width = 0;               // without trailing spaces
    double ascent = 0, descent = 0;
    bool paragraphStart = false, paragraphEnd = false;
    EditText::Align align = EditText::Left;
    std::size_t emptyFormat = 0; // sets the height of a line without characters
};

double clusterAdvance(const FaceMetrics& face, QStringView text, double size) {
    if (face.embedded) {
        double advance = 0;
        for (const char32_t c : text.toUcs4())
            if (const auto g = face.embedded->glyphFor(c))
                advance += face.embedded->glyphs[*g].advance * size / face.embedded->unitsPerEm;
        return advance;
    }
    if (face.device) {
        // Whole pixels at the field's own size, in twips.
        const int pixels = DeviceFont::pixelSize(size, 1.0 / 20);
        double advance = 0;
        for (const char32_t c : text.toUcs4())
            advance += face.device->advance(c, pixels) * size / pixels;
        return advance;
    }
    if (face.metrics)
        return face.metrics->horizontalAdvance(text.toString()) * size / kReferencePixels;
    return 0;
}

} // namespace

TextGeometry layoutEditText(const SwfMovie& movie, const EditText& field, const QString& text) {
    TextGeometry geometry;
    geometry.bounds = field.bounds;
    FontCache fonts(movie);
    FieldFaces faces(fonts, field);

    Format base;
    base.size = field.height;
    if (field.color)
        base.color = *field.color;
    base.face = field.fontName;
    base.bold = field.bold;
    base.italic = field.italic;
    StyledText styled = field.html ? htmlText(text, base, field.align)
                                   : plainText(text.left(kMaxTextLength), base, field.align);
    if (styled.formats.empty())
        styled.formats.push_back(base);

    // Characters with their advances and the places where a line may break.
    std::vector<Cluster> clusters;
    std::vector<std::size_t> paragraphStarts{0};
    {
        QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, styled.text);
        QTextBoundaryFinder lineBreaks(QTextBoundaryFinder::Line, styled.text);
        qsizetype at = 0;
        while (at < styled.text.size()) {
            graphemes.setPosition(at);
            qsizetype next = graphemes.toNextBoundary();
            if (next <= at)
                next = at + 1;
            Cluster c;
            c.start = at;
            c.length = next - at;
            c.format = styled.formatOf[std::size_t(at)];
            const QStringView s = QStringView(styled.text).mid(at, c.length);
            if (s == u"\n") {
                clusters.push_back(c);
                paragraphStarts.push_back(clusters.size());
                at = next;
                continue;
            }
            c.space = s.front().isSpace();
            lineBreaks.setPosition(at);
            c.breakBefore = lineBreaks.isAtBoundary();
            const Format& f = styled.formats[c.format];
            const QString shown = field.password ? QStringLiteral("*") : s.toString();
            c.advance = clusterAdvance(faces.get(f), shown, f.size);
            clusters.push_back(c);
            at = next;
        }
    }

    // Pairs the font kerns, where the text asks for it, and spacing
    // between letters widen or narrow the first of each pair.
    for (std::size_t k = 0; k < clusters.size(); ++k) {
        Cluster& c = clusters[k];
        const Format& f = styled.formats[c.format];
        if (QStringView(styled.text).mid(c.start, c.length) == u"\n")
            continue;
        c.advance += f.letterSpacing;
        const FaceMetrics& face = faces.get(f);
        if (!f.kerning || !face.embedded || field.password || k + 1 >= clusters.size() ||
            clusters[k + 1].format != c.format)
            continue;
        const Cluster& next = clusters[k + 1];
        const QChar left = styled.text[c.start + c.length - 1];
        const QChar right = styled.text[next.start];
        c.advance += face.embedded->kerningBetween(left.unicode(), right.unicode()) * f.size /
                     face.embedded->unitsPerEm;
    }

    // Lines: each paragraph broken where it passes the field's width, when
    // the field wraps.
    const double innerLeft = field.bounds.xMin + kGutter + field.leftMargin;
    const double innerRight = field.bounds.xMax - kGutter - field.rightMargin;
    std::vector<Line> lines;
    for (std::size_t p = 0; p < paragraphStarts.size(); ++p) {
        const std::size_t first = paragraphStarts[p];
        std::size_t end =
            p + 1 < paragraphStarts.size() ? paragraphStarts[p + 1] - 1 : clusters.size();
        const EditText::Align align =
            p < styled.aligns.size() ? styled.aligns[p] : styled.aligns.back();
        std::size_t lineStart = first;
        bool firstLine = true;
        for (;;) {
            const double available =
                innerRight - innerLeft - (firstLine ? double(field.indent) : 0);
            std::size_t lineEnd = end;
            if (field.wordWrap) {
                double width = 0;
                std::size_t lastBreak = lineStart;
                for (std::size_t k = lineStart; k < end; ++k) {
                    if (k > lineStart && clusters[k].breakBefore)
                        lastBreak = k;
                    width += clusters[k].advance;
                    if (width > available && !clusters[k].space && k > lineStart) {
                        lineEnd = lastBreak > lineStart ? lastBreak : k;
                        break;
                    }
                }
            }
            Line line;
            line.first = lineStart;
            line.end = lineEnd;
            line.align = align;
            line.paragraphStart = firstLine;
            line.paragraphEnd = lineEnd == end;
            line.emptyFormat = first < clusters.size() ? clusters[first].format
                               : clusters.empty()      ? 0
                                                       : clusters.back().format;
            double width = 0;
            for (std::size_t k = lineStart; k < lineEnd; ++k) {
                width += clusters[k].advance;
                if (!clusters[k].space)
                    line.width = width;
                const FaceMetrics& face = faces.get(styled.formats[clusters[k].format]);
                line.ascent = std::max(line.ascent, face.ascent);
                line.descent = std::max(line.descent, face.descent);
            }
            if (lineStart == lineEnd) {
                const FaceMetrics& face = faces.get(styled.formats[line.emptyFormat]);
                line.ascent = face.ascent;
                line.descent = face.descent;
            }
            lines.push_back(line);
            if (lineEnd >= end)
                break;
            lineStart = lineEnd;
            firstLine = false;
        }
    }

    // A field that sizes itself to its text grows from the side its
    // alignment holds still.
    Rect bounds = field.bounds;
    if (field.autoSize) {
        double textHeight = 0;
        double textWidth = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            textHeight +=
                lines[i].ascent + lines[i].descent + (i + 1 < lines.size() ? field.leading : 0);
            textWidth =
                std::max(textWidth, lines[i].width + (lines[i].paragraphStart ? field.indent : 0));
        }
        // An empty field keeps only its gutters: no line stands in for the text.
        if (styled.text.isEmpty())
            textHeight = 0;
        bounds.yMax = bounds.yMin + std::int32_t(std::ceil(textHeight + 2 * kGutter));
        if (!field.wordWrap) {
            const std::int32_t width = std::int32_t(
                std::ceil(textWidth + 2 * kGutter + field.leftMargin + field.rightMargin));
            if (field.autoSizeAnchor == EditText::Right) {
                bounds.xMin = bounds.xMax - width;
            } else if (field.autoSizeAnchor == EditText::Center) {
                const std::int32_t centre = (field.bounds.xMin + field.bounds.xMax) / 2;
                bounds.xMin = centre - width / 2;
                bounds.xMax = bounds.xMin + width;
            } else {
                bounds.xMax = bounds.xMin + width;
            }
        }
    }
    geometry.bounds = bounds;

    PieceBuilder pieces;
    const QRectF box(bounds.xMin, bounds.yMin, double(bounds.xMax) - bounds.xMin,
                     double(bounds.yMax) - bounds.yMin);
    // The background and edge are drawn by whoever knows the stage's
    // pixels: the edge is one pixel wide however the field is scaled.
    geometry.box = box;
    geometry.textArea = box.adjusted(kGutter, kGutter, -kGutter, -kGutter);
    if (field.background)
        geometry.background = field.backgroundColor;
    if (field.border)
        geometry.border = field.borderColor;

    const double left = bounds.xMin + kGutter + field.leftMargin;
    const double right = bounds.xMax - kGutter - field.rightMargin;
    double top = bounds.yMin + kGutter;
    for (const Line& line : lines) {
        if (pieces.full())
            break;
        const double baseline = top + line.ascent;
        // Lines after the first show only when they fit whole above the
        // bottom gutter; the first always shows, cut by the box if need be.
        if (&line != &lines.front() && baseline + line.descent > bounds.yMax - kGutter)
            break;
        const double lineTop = top;
        top = baseline + line.descent + field.leading;
        const double start = left + (line.paragraphStart ? double(field.indent) : 0);
        // A line of system-font glyphs takes one pixel more than its
        // advances when it is set against the right edge or centred.
        const bool deviceLine =
            line.end > line.first && faces.get(styled.formats[clusters[line.first].format]).device;
        const double room = right - start - (deviceLine ? 20 : 0);
        double x = start;
        double spaceStretch = 0;
        switch (line.align) {
        case EditText::Right:
            x = start + (room - line.width);
            break;
        case EditText::Center:
            x = start + (room - line.width) / 2;
            break;
        case EditText::Justify:
            if (!line.paragraphEnd) {
                int spaces = 0;
                for (std::size_t k = line.first; k < line.end; ++k)
                    spaces += clusters[k].space && clusters[k].advance >= 0 ? 1 : 0;
                // Trailing spaces do not stretch.
                for (std::size_t k = line.end; k-- > line.first && clusters[k].space;)
                    --spaces;
                if (spaces > 0 && room > line.width)
                    spaceStretch = (room - line.width) / spaces;
            }
            break;
        case EditText::Left:
            break;
        }
        // Runs of one format drawn together: the system's shaping sees the
        // whole run, the movie's glyphs go one by one.
        std::size_t k = line.first;
        while (k < line.end) {
            const std::size_t format = clusters[k].format;
            std::size_t runEnd = k;
            double runWidth = 0;
            while (runEnd < line.end && clusters[runEnd].format == format) {
                runWidth += clusters[runEnd].advance;
                ++runEnd;
                // Spaces that stretch and spacing between letters place
                // each piece on its own.
                if ((spaceStretch != 0 && clusters[runEnd - 1].space) ||
                    styled.formats[format].letterSpacing != 0)
                    break;
            }
            const Format& f = styled.formats[format];
            const FaceMetrics& face = faces.get(f);
            if (face.embedded) {
                double clusterX = x;
                for (std::size_t c = k; c < runEnd; ++c) {
                    double pen = clusterX;
                    clusterX += clusters[c].advance;
                    const QString shown =
                        field.password ? QStringLiteral("*")
                                       : styled.text.mid(clusters[c].start, clusters[c].length);
                    for (const char32_t ch : shown.toUcs4()) {
                        const auto g = face.embedded->glyphFor(ch);
                        if (!g)
                            continue;
                        const Glyph& glyph = face.embedded->glyphs[*g];
                        pieces.add(glyph.path,
                                   glyphPlacement(*face.embedded, f.size, pen, baseline), f.color);
                        pen += glyph.advance * f.size / face.embedded->unitsPerEm;
                    }
                }
            } else if (face.system) {
                QString run;
                for (std::size_t c = k; c < runEnd; ++c)
                    run += field.password ? QStringLiteral("*")
                                          : styled.text.mid(clusters[c].start, clusters[c].length);
                QPainterPath outline;
                outline.addText(QPointF(0, 0), *face.system, run);
                const double scale = f.size / kReferencePixels;
                pieces.add(outline, QTransform(scale, 0, 0, scale, x, baseline), f.color,
                           Qt::WindingFill, face.device != nullptr);
                if (face.device && !pieces.full())
                    geometry.deviceRuns.push_back(
                        {face.device, f.size, f.color, QPointF(x, baseline), run.toStdU32String()});
            }
            x += runWidth;
            if (spaceStretch != 0 && clusters[runEnd - 1].space)
                x += spaceStretch;
            k = runEnd;
        }
        geometry.caret = QLineF(x, lineTop, x, baseline + line.descent);
        const std::size_t caretFormat =
            line.end > line.first ? clusters[line.end - 1].format : line.emptyFormat;
        if (caretFormat < styled.formats.size())
            geometry.caretColor = styled.formats[caretFormat].color;
    }

    // The field shows only what lies inside it.
    std::vector<TextPiece> drawn = pieces.take();
    QPainterPath clip;
    clip.addRect(box);
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        if (!box.contains(drawn[i].path.boundingRect())) {
            if (geometry.uncut.empty())
                geometry.uncut = drawn;
            drawn[i].path = drawn[i].path.intersected(clip);
        }
    }
    std::erase_if(drawn, [](const TextPiece& p) { return p.path.isEmpty(); });
    geometry.pieces = std::move(drawn);
    return geometry;
}

std::optional<StaticText> parseStaticText(const RawDefinition& definition, QString& error) {
    if (definition.code != TagDefineText && definition.code != TagDefineText2) {
        error = QStringLiteral("character %1 is not a static text").arg(definition.id);
        return std::nullopt;
    }
    SwfRecordReader in(definition.content);
    StaticText text;
    text.version = definition.code == TagDefineText2 ? 2 : 1;
    text.id = in.u16();
    text.bounds = in.rect();
    text.matrix = in.matrix();
    const int glyphBits = in.u8();
    const int advanceBits = in.u8();
    if (glyphBits > 32 || advanceBits > 32)
        in.fail();
    while (in.ok()) {
        const std::uint8_t flags = in.u8();
        if (flags == 0)
            break; // end of the records
        TextRecord record;
        if (flags & 0x08)
            record.fontId = in.u16();
        if (flags & 0x04)
            record.color = text.version == 2 ? in.rgba() : in.rgb();
        if (flags & 0x01)
            record.x = in.s16();
        if (flags & 0x02)
            record.y = in.s16();
        if (flags & 0x08)
            record.height = in.u16();
        const std::uint8_t count = in.u8();
        record.glyphs.resize(count);
        for (GlyphEntry& g : record.glyphs) {
            g.index = in.ub(glyphBits);
            g.advance = in.sb(advanceBits);
        }
        in.align();
        if (in.ok())
            text.records.push_back(std::move(record));
    }
    if (!in.ok()) {
        error = QStringLiteral("static text %1 is damaged").arg(text.id);
        return std::nullopt;
    }
    return text;
}

std::optional<TextGeometry> buildTextGeometry(const SwfMovie& movie, std::uint16_t id,
                                              QString& error) {
    const auto* definition = std::get_if<RawDefinition>(movie.character(id));
    if (!definition) {
        error = QStringLiteral("character %1 is not a text").arg(id);
        return std::nullopt;
    }
    if (definition->code == TagDefineText || definition->code == TagDefineText2) {
        std::optional<StaticText> text = parseStaticText(*definition, error);
        if (!text)
            return std::nullopt;
        return drawStaticText(movie, *text);
    }
    if (definition->code == TagDefineEditText) {
        std::optional<EditText> field = parseEditText(*definition, error);
        if (!field)
            return std::nullopt;
        const QString text = field->initialText
                                 ? decodeMovieText(*field->initialText, movie.header.version)
                                 : QString();
        return layoutEditText(movie, *field, text);
    }
    error = QStringLiteral("character %1 is not a text").arg(id);
    return std::nullopt;
}

} // namespace kavimo::swf
