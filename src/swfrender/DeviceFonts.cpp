#include "swfrender/DeviceFonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <vector>

namespace kavimo::swf {

namespace {

// Sizes past this draw at it: a glyph picture stays a few megabytes at most.
constexpr int kMaxPixels = 1000;
// Glyph pictures kept, all fonts together; past it the cache starts again.
constexpr std::size_t kCacheBytes = 32u << 20;
// An outline with more points than FreeType's outline can count is drawn
// with FreeType's own curves.
constexpr std::size_t kMaxPoints = 30000;

// Everything FreeType and fontconfig are used through, behind one lock:
// neither a library nor a face may be used by two threads at once.
struct State {
    std::mutex lock;
    FT_Library library = nullptr;
    std::map<std::pair<QByteArray, int>, FT_Face> faces; // by file and index
    std::map<QString, std::shared_ptr<const DeviceFont>> fonts;
    std::vector<std::shared_ptr<DeviceFont::Faces>> allFaces; // whose glyphs the budget counts
    std::size_t cachedBytes = 0;

    State() {
        if (FT_Init_FreeType(&library) != 0) {
            library = nullptr;
            return;
        }
        // This library's own TrueType hinter runs the fonts' instructions
        // as the classic interpreter did (sharp, whole-pixel stems); the
        // rest of the program's text keeps its own settings.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
    }
    ~State() {
        for (auto& [key, face] : faces)
            if (face)
                FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    FT_Face face(const QByteArray& file, int index) {
        auto [it, fresh] = faces.try_emplace({file, index}, nullptr);
        if (fresh && library && FT_New_Face(library, file.constData(), index, &it->second) != 0)
            it->second = nullptr;
        return it->second;
    }
};

State& state() {
    static State s;
    return s;
}

// The file of a family as the system names it, in the weight and slant
// asked (or the family's nearest); none when the system has no such family.
std::optional<std::pair<QByteArray, int>> fontFile(const QString& family, bool bold, bool italic) {
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return std::nullopt;
    const QByteArray name = family.toUtf8();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.constData()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;
    std::optional<std::pair<QByteArray, int>> found;
    bool sameFamily = false;
    FcChar8* value = nullptr;
    // fontconfig always answers; only a font of the family asked will do.
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i)
        if (QString::fromUtf8(reinterpret_cast<const char*>(value))
                .compare(family, Qt::CaseInsensitive) == 0)
            sameFamily = true;
    FcChar8* file = nullptr;
    int index = 0;
    if (sameFamily && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        found = std::make_pair(QByteArray(reinterpret_cast<const char*>(file)), index);
    }
    FcPatternDestroy(match);
    return found;
}

// An outline of straight edges only, made from a glyph's curves.
struct LineOutline {
    std::vector<FT_Vector> points;
    std::vector<short> contours; // index of each contour's last point
    FT_Vector last{};
    int conicLevel = 32, cubicLevel = 16; // 26.6: how far a curve bends before it splits
    bool tooLarge = false;

    void add(FT_Vector p) {
        if (points.size() >= kMaxPoints) {
            tooLarge = true;
            return;
        }
        points.push_back(p);
        last = p;
    }
    // Segments for a curve that bends so far: halved until each bends less
    // than the level; even a slight curve takes two.
    static int segments(FT_Pos bend, int level) {
        int n = 2;
        for (FT_Pos d = bend / level; d > 0 && n < 1024; d >>= 2)
            n *= 2;
        return n;
    }
};

int moveTo(const FT_Vector* to, void* user) {
    auto* o = static_cast<LineOutline*>(user);
    if (!o->points.empty())
        o->contours.push_back(short(o->points.size() - 1));
    o->add(*to);
    return 0;
}

int lineTo(const FT_Vector* to, void* user) {
    static_cast<LineOutline*>(user)->add(*to);
    return 0;
}

int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
    auto* o = static_cast<LineOutline*>(user);
    const FT_Vector from = o->last;
    const FT_Pos bend = std::max(std::labs(from.x - 2 * control->x + to->x),
                                 std::labs(from.y - 2 * control->y + to->y));
    const int n = LineOutline::segments(bend, o->conicLevel);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        o->add({FT_Pos(std::lround(s * s * from.x + 2 * s * t * control->x + t * t * to->x)),
                FT_Pos(std::lround(s * s * from.y + 2 * s * t * control->y + t * t * to->y))});
    }
    return 0;
}

int cubicTo(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    auto* o = static_cast<LineOutline*>(user);
    const FT_Vector from = o->last;
    const FT_Pos bend = std::max({std::labs(from.x - 2 * c1->x + c2->x),
                                  std::labs(from.y - 2 * c1->y + c2->y),
                                  std::labs(c1->x - 2 * c2->x + to->x),
                                  std::labs(c1->y - 2 * c2->y + to->y)});
    const int n = LineOutline::segments(bend, o->cubicLevel);
    for (int i = 1; i <= n; ++i) {
        const double t = double(i) / n, s = 1 - t;
        const double a = s * s * s, b = 3 * s * s * t, c = 3 * s * t * t, d = t * t * t;
        o->add({FT_Pos(std::lround(a * from.x + b * c1->x + c * c2->x + d * to->x)),
                FT_Pos(std::lround(a * from.y + b * c1->y + c * c2->y + d * to->y))});
    }
    return 0;
}

// The coverage of a hinted outline. Curves are cut into straight edges
// by how far they bend, finer for small glyphs, and the edges' exact
// areas give the coverage.
DeviceGlyph rasterize(FT_Library library, FT_Outline& hinted) {
    DeviceGlyph glyph;
    FT_BBox box;
    FT_Outline_Get_CBox(&hinted, &box);
    if (box.xMax <= box.xMin || box.yMax <= box.yMin)
        return glyph;
    LineOutline lines;
    // A large glyph's curves take fewer pieces.
    const FT_Pos cells = std::max(box.xMax - box.xMin, box.yMax - box.yMin) >> 6;
    const int coarser = (cells > 24 ? 1 : 0) + (cells > 120 ? 1 : 0);
    lines.conicLevel <<= coarser;
    lines.cubicLevel <<= coarser;
    const FT_Outline_Funcs funcs{moveTo, lineTo, conicTo, cubicTo, 0, 0};
    FT_Outline flat{};
    std::vector<char> tags;
    if (FT_Outline_Decompose(&hinted, &funcs, &lines) == 0 && !lines.tooLarge &&
        !lines.points.empty()) {
        lines.contours.push_back(short(lines.points.size() - 1));
        tags.assign(lines.points.size(), FT_CURVE_TAG_ON);
        flat.n_points = short(lines.points.size());
        flat.n_contours = short(lines.contours.size());
        flat.points = lines.points.data();
        flat.tags = tags.data();
        flat.contours = lines.contours.data();
        flat.flags = hinted.flags;
    } else {
        flat = hinted;
    }
    const FT_Pos left = box.xMin & ~63, top = (box.yMax + 63) & ~63;
    const FT_Pos right = (box.xMax + 63) & ~63, bottom = box.yMin & ~63;
    const int width = int((right - left) >> 6), rows = int((top - bottom) >> 6);
    if (width <= 0 || rows <= 0 || width > 4 * kMaxPixels || rows > 4 * kMaxPixels)
        return glyph;
    QImage coverage(width, rows, QImage::Format_Alpha8);
    coverage.fill(0);
    FT_Bitmap target{};
    target.rows = unsigned(rows);
    target.width = unsigned(width);
    target.pitch = int(coverage.bytesPerLine());
    target.buffer = coverage.bits();
    target.num_grays = 256;
    target.pixel_mode = FT_PIXEL_MODE_GRAY;
    FT_Outline_Translate(&flat, -left, -bottom);
    const FT_Error error = FT_Outline_Get_Bitmap(library, &flat, &target);
    if (flat.points != lines.points.data()) // FreeType's own: put it back
        FT_Outline_Translate(&flat, left, bottom);
    if (error != 0)
        return glyph;
    glyph.coverage = std::move(coverage);
    glyph.offset = QPoint(int(left >> 6), -int(top >> 6));
    return glyph;
}

} // namespace

struct DeviceFont::Faces {
    std::vector<FT_Face> faces; // first choice first
    // Glyphs by face, glyph index and pixel size.
    std::map<std::tuple<std::size_t, FT_UInt, int>, DeviceGlyph> glyphs;

    // The face and glyph index that draw c: the first face that has it,
    // else the first face's missing-glyph box.
    std::pair<std::size_t, FT_UInt> lookup(char32_t c) const {
        for (std::size_t i = 0; i < faces.size(); ++i)
            if (const FT_UInt index = FT_Get_Char_Index(faces[i], FT_ULong(c)))
                return {i, index};
        return {0, 0};
    }

    // Under the state's lock.
    const DeviceGlyph& load(State& s, char32_t c, int pixels) {
        const auto [faceIndex, index] = lookup(c);
        const auto key = std::make_tuple(faceIndex, index, pixels);
        if (auto it = glyphs.find(key); it != glyphs.end())
            return it->second;
        if (s.cachedBytes > kCacheBytes) {
            for (const auto& faces : s.allFaces)
                faces->glyphs.clear();
            s.cachedBytes = 0;
        }
        DeviceGlyph glyph;
        FT_Face face = faces[faceIndex];
        if (FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixels)) == 0 &&
            FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP) == 0) {
            glyph.advance = int((face->glyph->advance.x + 32) >> 6);
            if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
                const int advance = glyph.advance;
                glyph = rasterize(s.library, face->glyph->outline);
                glyph.advance = advance;
            }
        }
        s.cachedBytes += std::size_t(glyph.coverage.sizeInBytes()) + 64;
        return glyphs.emplace(key, std::move(glyph)).first->second;
    }
};

std::shared_ptr<const DeviceFont> DeviceFont::find(const QStringList& families, bool bold,
                                                   bool italic) {
    State& s = state();
    const std::lock_guard guard(s.lock);
    const QString key = families.join(u'\n') + (bold ? u'b' : u'-') + (italic ? u'i' : u'-');
    if (auto it = s.fonts.find(key); it != s.fonts.end())
        return it->second;
    auto faces = std::make_shared<Faces>();
    for (const QString& family : families) {
        const auto file = fontFile(family, bold, italic);
        if (!file)
            continue;
        if (FT_Face face = s.face(file->first, file->second);
            face && FT_IS_SCALABLE(face) && std::find(faces->faces.begin(), faces->faces.end(), face) == faces->faces.end())
            faces->faces.push_back(face);
    }
    std::shared_ptr<const DeviceFont> font;
    if (!faces->faces.empty()) {
        s.allFaces.push_back(faces);
        font = std::make_shared<const DeviceFont>(std::move(faces));
    }
    s.fonts.emplace(key, font);
    return font;
}

int DeviceFont::advance(char32_t c, int pixels) const {
    State& s = state();
    const std::lock_guard guard(s.lock);
    return m_faces->load(s, c, std::clamp(pixels, 1, kMaxPixels)).advance;
}

DeviceGlyph DeviceFont::glyph(char32_t c, int pixels) const {
    State& s = state();
    const std::lock_guard guard(s.lock);
    return m_faces->load(s, c, std::clamp(pixels, 1, kMaxPixels));
}

int DeviceFont::pixelSize(double twips, double pixelsPerTwip) {
    const double pixels = std::abs(twips * pixelsPerTwip);
    if (!std::isfinite(pixels))
        return kMaxPixels;
    return std::clamp(int(std::lround(pixels)), 1, kMaxPixels);
}

} // namespace kavimo::swf
