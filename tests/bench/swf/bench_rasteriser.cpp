// The rasteriser choice, measured: Qt's raster paint engine against Cairo,
// each antialiased and aliased, on the fills of every shape of the SWF corpus
// (speed) and on analytic cases against a 16x16-supersampled reference
// (accuracy). Prints figures only; nothing here passes or fails.
//
// bench_rasteriser [CORPUS_DIR]   (default: the corpus beside the project)

#include "swf/SwfMovie.h"
#include "swfrender/ShapeGeometry.h"

#include <QBrush>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTransform>
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace kavimo::swf;

namespace {

constexpr int StageWidth = 550;
constexpr int StageHeight = 400;
// Gradients span -16384..16384 twips of their own space.
constexpr double GradientHalf = 16384;

// One deleter with an overload for each cairo type, so CairoPtr of any of them destroys through
// the right call.
struct CairoDeleter {
    void operator()(cairo_t* cr) const { cairo_destroy(cr); }
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
    void operator()(cairo_path_t* p) const { cairo_path_destroy(p); }
};
template <typename T> using CairoPtr = std::unique_ptr<T, CairoDeleter>;

// One fill to draw: its outline in twips, how it is painted, and where it
// goes on the image (twips to pixels).
struct Item {
    QPainterPath path;
    FillStyle style;
    QTransform placement;
};

// What each engine keeps of an item, built before any timing.
struct QtItem {
    QPainterPath path; // shared with the item, not copied
    QBrush brush;
    QTransform placement;
};

// Built once in prepare: the path in twips, the paint, the fill rule and the twips-to-pixels
// matrix.
struct CairoItem {
    CairoPtr<cairo_path_t> path;
    CairoPtr<cairo_pattern_t> pattern;
    cairo_fill_rule_t rule;
    cairo_matrix_t placement;
};

QColor qtColor(Rgba c) {
    return QColor(c.r, c.g, c.b, c.a);
}

// The SWF fields fill the six QTransform slots in order: scaleX as m11, rotateSkew0 as m12,
// rotateSkew1 as m21, scaleY as m22, then the translation.
QTransform qtMatrix(const Matrix& m) {
    return QTransform(m.scaleX, m.rotateSkew0, m.rotateSkew1, m.scaleY, m.translateX, m.translateY);
}

// Bitmap fills stand in as a flat grey: the bench measures edges and
// gradients, not image sampling.
constexpr Rgba BitmapStandIn{128, 128, 128, 255};

// Gradients are laid out in their own space of ±16384 and the fill's matrix, set as the brush
// transform, carries them onto the shape. A ratio of 128 becomes a stop at 0.502; a focal point of
// -0.5 puts the focus at x = -8192.
QBrush qtBrush(const FillStyle& f) {
    if (!f.isGradient())
        return QBrush(qtColor(f.isBitmap() ? BitmapStandIn : f.color));
    std::unique_ptr<QGradient> g;
    if (f.type == FillStyle::LinearGradient)
        g = std::make_unique<QLinearGradient>(-GradientHalf, 0, GradientHalf, 0);
    else
        g = std::make_unique<QRadialGradient>(
            QPointF(0, 0), GradientHalf,
            QPointF(f.type == FillStyle::FocalGradient ? f.gradient.focalPoint * GradientHalf : 0,
                    0));
    for (const GradientRecord& r : f.gradient.records)
        g->setColorAt(r.ratio / 255.0, qtColor(r.color));
    g->setSpread(f.gradient.spread == SpreadMode::Reflect  ? QGradient::ReflectSpread
                 : f.gradient.spread == SpreadMode::Repeat ? QGradient::RepeatSpread
                                                           : QGradient::PadSpread);
    QBrush brush(*g);
    brush.setTransform(qtMatrix(f.matrix));
    return brush;
}

cairo_matrix_t cairoMatrix(const QTransform& t) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy());
    return m;
}

// Mirrors qtBrush for cairo. A matrix that cannot be inverted gives a solid of the last stop's
// colour, or a default Rgba when there are no stops.
CairoPtr<cairo_pattern_t> cairoPattern(const FillStyle& f) {
    auto solid = [](Rgba c) {
        return CairoPtr<cairo_pattern_t>(
            cairo_pattern_create_rgba(c.r / 255.0, c.g / 255.0, c.b / 255.0, c.a / 255.0));
    };
    if (!f.isGradient())
        return solid(f.isBitmap() ? BitmapStandIn : f.color);
    cairo_matrix_t m = cairoMatrix(qtMatrix(f.matrix));
    // Cairo's pattern matrix goes from user space to pattern space.
    if (cairo_matrix_invert(&m) != CAIRO_STATUS_SUCCESS)
        return solid(f.gradient.records.empty() ? Rgba{} : f.gradient.records.back().color);
    // The radial pattern runs from a zero-radius circle at the focal point to a circle of radius
    // 16384 at the origin.
    CairoPtr<cairo_pattern_t> p(
        f.type == FillStyle::LinearGradient
            ? cairo_pattern_create_linear(-GradientHalf, 0, GradientHalf, 0)
            : cairo_pattern_create_radial(
                  f.type == FillStyle::FocalGradient ? f.gradient.focalPoint * GradientHalf : 0, 0,
                  0, 0, 0, GradientHalf));
    for (const GradientRecord& r : f.gradient.records)
        cairo_pattern_add_color_stop_rgba(p.get(), r.ratio / 255.0, r.color.r / 255.0,
                                          r.color.g / 255.0, r.color.b / 255.0, r.color.a / 255.0);
    cairo_pattern_set_extend(p.get(),
                             f.gradient.spread == SpreadMode::Reflect  ? CAIRO_EXTEND_REFLECT
                             : f.gradient.spread == SpreadMode::Repeat ? CAIRO_EXTEND_REPEAT
                                                                       : CAIRO_EXTEND_PAD);
    cairo_pattern_set_matrix(p.get(), &m);
    return p;
}

// Copies a Qt path element by element; Qt keeps each curve as a cubic, a curve missing its data
// elements ends the copy, and stray data elements are skipped.
void appendToCairo(cairo_t* cr, const QPainterPath& path) {
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            cairo_move_to(cr, e.x, e.y);
            break;
        case QPainterPath::LineToElement:
            cairo_line_to(cr, e.x, e.y);
            break;
        case QPainterPath::CurveToElement: {
            // A curve is followed by its two data elements.
            if (i + 2 >= path.elementCount())
                return;
            const QPainterPath::Element c2 = path.elementAt(i + 1);
            const QPainterPath::Element to = path.elementAt(i + 2);
            cairo_curve_to(cr, e.x, e.y, c2.x, c2.y, to.x, to.y);
            i += 2;
            break;
        }
        case QPainterPath::CurveToDataElement:
            break;
        }
    }
}

// Wraps the QImage's own pixels without copying, using its stride, so the image must outlive the
// surface; both formats are 32-bit premultiplied ARGB.
CairoPtr<cairo_surface_t> cairoSurface(QImage& image) {
    return CairoPtr<cairo_surface_t>(
        cairo_image_surface_create_for_data(image.bits(), CAIRO_FORMAT_ARGB32, image.width(),
                                            image.height(), int(image.bytesPerLine())));
}

// An engine draws prepared items into an ARGB32 premultiplied image, in a
// session that a renderer would open once a frame.
class Engine {
  public:
    virtual ~Engine() = default;
    virtual std::string name() const = 0;
    virtual void prepare(const std::vector<Item>& items) = 0;
    virtual void begin(QImage& image, bool clear) = 0;
    virtual void fill(std::size_t item) = 0;
    virtual void end() = 0;

    // prepare must come first; fill is valid only between begin and end, on indices into the
    // prepared list, and draw fills [first, last).
    void draw(QImage& image, std::size_t first, std::size_t last, bool clear) {
        begin(image, clear);
        for (std::size_t i = first; i < last; ++i)
            fill(i);
        end();
    }
};

class QtEngine : public Engine {
  public:
    explicit QtEngine(bool antialiased) : m_antialiased(antialiased) {}
    std::string name() const override {
        return m_antialiased ? "Qt raster, antialiased" : "Qt raster, aliased";
    }
    // Brushes are built here so that converting a fill is never inside a timing.
    void prepare(const std::vector<Item>& items) override {
        m_items.clear();
        m_items.reserve(items.size());
        for (const Item& item : items)
            m_items.push_back({item.path, qtBrush(item.style), item.placement});
    }
    void begin(QImage& image, bool clear) override {
        m_painter.begin(&image);
        m_painter.setRenderHint(QPainter::Antialiasing, m_antialiased);
        if (clear) {
            // Source mode makes the transparent fill replace pixels, where SourceOver would leave
            // them unchanged; fills then blend normally.
            m_painter.setCompositionMode(QPainter::CompositionMode_Source);
            m_painter.fillRect(image.rect(), Qt::transparent);
            m_painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        // Fills only: no outline is stroked.
        m_painter.setPen(Qt::NoPen);
    }
    void fill(std::size_t i) override {
        m_painter.setTransform(m_items[i].placement);
        m_painter.fillPath(m_items[i].path, m_items[i].brush);
    }
    void end() override { m_painter.end(); }

  private:
    bool m_antialiased;
    std::vector<QtItem> m_items;
    QPainter m_painter;
};

class CairoEngine : public Engine {
  public:
    // tolerance: how far cairo may flatten a curve, in pixels (0.1 unless set).
    explicit CairoEngine(bool antialiased, double tolerance = 0)
        : m_antialiased(antialiased), m_tolerance(tolerance) {}
    std::string name() const override {
        std::string n = m_antialiased ? "Cairo, ANTIALIAS_DEFAULT" : "Cairo, ANTIALIAS_NONE";
        if (m_tolerance > 0)
            n += ", tol " + std::to_string(m_tolerance).substr(0, 4);
        return n;
    }
    // The 1x1 scratch context only builds paths; with its identity matrix the copied paths stay in
    // twips.
    void prepare(const std::vector<Item>& items) override {
        m_items.clear();
        m_items.reserve(items.size());
        // Paths are kept in cairo's own form, in twips, as a renderer would.
        CairoPtr<cairo_surface_t> scratchSurface(
            cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1));
        CairoPtr<cairo_t> scratch(cairo_create(scratchSurface.get()));
        for (const Item& item : items) {
            cairo_new_path(scratch.get());
            appendToCairo(scratch.get(), item.path);
            m_items.push_back({CairoPtr<cairo_path_t>(cairo_copy_path(scratch.get())),
                               cairoPattern(item.style),
                               item.path.fillRule() == Qt::WindingFill ? CAIRO_FILL_RULE_WINDING
                                                                       : CAIRO_FILL_RULE_EVEN_ODD,
                               cairoMatrix(item.placement)});
        }
    }
    // Each session wraps the image in a new surface and context, so a frame's timing includes
    // creating them.
    void begin(QImage& image, bool clear) override {
        m_surface = cairoSurface(image);
        m_cr.reset(cairo_create(m_surface.get()));
        cairo_set_antialias(m_cr.get(),
                            m_antialiased ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
        if (m_tolerance > 0)
            cairo_set_tolerance(m_cr.get(), m_tolerance);
        if (clear) {
            cairo_set_operator(m_cr.get(), CAIRO_OPERATOR_CLEAR);
            cairo_paint(m_cr.get());
            cairo_set_operator(m_cr.get(), CAIRO_OPERATOR_OVER);
        }
    }
    void fill(std::size_t i) override {
        const CairoItem& item = m_items[i];
        // The matrix must be set first: cairo reads the appended path and locks the pattern to the
        // user space in force at those calls.
        cairo_set_matrix(m_cr.get(), &item.placement);
        cairo_new_path(m_cr.get());
        cairo_append_path(m_cr.get(), item.path.get());
        cairo_set_fill_rule(m_cr.get(), item.rule);
        cairo_set_source(m_cr.get(), item.pattern.get());
        cairo_fill(m_cr.get());
    }
    // The context is released before the flush and the surface after it, so all drawing has
    // reached the image's pixels when end returns.
    void end() override {
        m_cr.reset();
        cairo_surface_flush(m_surface.get());
        m_surface.reset();
    }

  private:
    bool m_antialiased;
    double m_tolerance;
    std::vector<CairoItem> m_items;
    CairoPtr<cairo_surface_t> m_surface;
    CairoPtr<cairo_t> m_cr;
};

// ---- The corpus ------------------------------------------------------------

struct CorpusShape {
    std::size_t first = 0, last = 0; // its items
};

struct CorpusMovie {
    std::vector<CorpusShape> shapes;
    // The movie's items are contiguous and span all its shapes, so one draw call covers the whole
    // movie.
    std::size_t first = 0, last = 0; // all its items, a frame-sized batch
};

struct Corpus {
    std::vector<Item> items;
    std::vector<CorpusMovie> movies;
    std::size_t shapeCount = 0;
};

// Every fill of every DefineShape, each shape centred on the stage at the
// stage's own scale (20 twips a pixel).
Corpus readCorpus(const QString& root) {
    Corpus corpus;
    QDirIterator it(root, {QStringLiteral("*.swf")}, QDir::Files, QDirIterator::Subdirectories);
    QStringList paths;
    while (it.hasNext())
        paths << it.next();
    // Sorted so that shapes, items and batches come in the same order every run.
    paths.sort(); // the same order every run
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const auto movie = readSwfMovie(file.readAll());
        if (!movie)
            continue;
        CorpusMovie m;
        m.first = corpus.items.size();
        for (const auto& [id, character] : movie->characters) {
            // Only shape characters are drawn; other characters are skipped.
            const auto* shape = std::get_if<Shape>(character.get());
            if (!shape)
                continue;
            const ShapeGeometry geometry = buildShapeGeometry(*shape);
            const Rect& b = shape->bounds;
            // Scales twips to pixels, then moves the bounds' centre to the stage centre: for x
            // bounds 0 to 2000 twips the centre is 50 px, so the shift is 275 - 50 = 225.
            const QTransform placement =
                QTransform::fromScale(1 / 20.0, 1 / 20.0) *
                QTransform::fromTranslate(StageWidth / 2.0 - (b.xMin + b.xMax) / 40.0,
                                          StageHeight / 2.0 - (b.yMin + b.yMax) / 40.0);
            CorpusShape s;
            s.first = corpus.items.size();
            for (const ShapeLayer& layer : geometry.layers)
                for (const FillPath& fill : layer.fills)
                    corpus.items.push_back({fill.path, fill.style, placement});
            s.last = corpus.items.size();
            // Shapes without fills are not kept, and a movie with no kept shape is dropped.
            if (s.last > s.first)
                m.shapes.push_back(s);
        }
        m.last = corpus.items.size();
        corpus.shapeCount += m.shapes.size();
        if (!m.shapes.empty())
            corpus.movies.push_back(std::move(m));
    }
    return corpus;
}

using Clock = std::chrono::steady_clock;

double microseconds(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// Nearest rank.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const double rank = std::ceil(p * double(v.size()));
    return v[std::size_t(std::clamp(rank, 1.0, double(v.size()))) - 1];
}

struct Timing {
    double shapeMedian = 0, shapeP90 = 0, batchMedian = 0, batchP90 = 0;
};

// The quickest of a few runs: the machine is shared, and other work only
// ever adds time.
template <typename F> double quickest(F&& run) {
    // Five runs; the first sets the starting best, later runs can only lower it.
    constexpr int runs = 5;
    double best = 0;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        run();
        const double t = microseconds(Clock::now() - start);
        best = i == 0 ? t : std::min(best, t);
    }
    return best;
}

Timing timeEngine(Engine& engine, const Corpus& corpus) {
    // Preparing is left out of every timing.
    engine.prepare(corpus.items);
    QImage image(StageWidth, StageHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    std::vector<double> perShape;
    std::vector<double> perBatch;
    for (const CorpusMovie& movie : corpus.movies) {
        // A shape's time is its fills alone, in a session already open.
        engine.begin(image, false);
        for (const CorpusShape& shape : movie.shapes) {
            auto fills = [&] {
                for (std::size_t f = shape.first; f < shape.last; ++f)
                    engine.fill(f);
            };
            // Untimed, so caches and gradient tables are built before the timed runs.
            fills(); // warm: caches, gradient tables
            perShape.push_back(quickest(fills));
        }
        engine.end();
        // A batch is a whole frame: open, clear, draw, close.
        auto frame = [&] { engine.draw(image, movie.first, movie.last, true); };
        frame();
        perBatch.push_back(quickest(frame));
    }
    return {percentile(perShape, 0.5), percentile(perShape, 0.9), percentile(perBatch, 0.5),
            percentile(perBatch, 0.9)};
}

// ---- Accuracy --------------------------------------------------------------

// An analytic case: a region (or, for a gradient, a value) known exactly at
// every point, and the path and paint the engines are given for it.
struct AnalyticCase {
    std::string name;
    int width = 0, height = 0;
    std::function<double(double, double)> value; // 0..1 at a point
    QPainterPath path;                           // in pixels
    FillStyle style;
    bool gradient = false; // compare the red channel, not the coverage
};

// Even-odd inside test for a closed polygon.
bool inside(const std::vector<QPointF>& poly, double x, double y) {
    bool in = false;
    // Crossing test over the edges from j to i; an edge wholly above or below the row fails the
    // first test, so a horizontal edge never reaches the division.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const QPointF& a = poly[i];
        const QPointF& b = poly[j];
        if ((a.y() > y) != (b.y() > y) &&
            x < (b.x() - a.x()) * (y - a.y()) / (b.y() - a.y()) + a.x())
            in = !in;
    }
    return in;
}

// A circle as eight cubic arcs, each within a millionth of the radius.
QPainterPath circle(QPointF c, double r) {
    QPainterPath p;
    const double step = std::numbers::pi / 4;
    // k = 4/3 tan(θ/4) places the control points along the tangents at each 45° end.
    const double k = 4.0 / 3.0 * std::tan(step / 4);
    p.moveTo(c.x() + r, c.y());
    for (int i = 0; i < 8; ++i) {
        const double a0 = i * step, a1 = (i + 1) * step;
        const QPointF p0(c.x() + r * std::cos(a0), c.y() + r * std::sin(a0));
        const QPointF p1(c.x() + r * std::cos(a1), c.y() + r * std::sin(a1));
        p.cubicTo(p0 + k * r * QPointF(-std::sin(a0), std::cos(a0)),
                  p1 - k * r * QPointF(-std::sin(a1), std::cos(a1)), p1);
    }
    p.closeSubpath();
    return p;
}

std::vector<AnalyticCase> analyticCases() {
    std::vector<AnalyticCase> cases;
    FillStyle white;
    white.color = {255, 255, 255, 255};
    // An 80x64 case whose value is 1 inside the polygon and 0 outside, painted white.
    auto region = [&](std::string name, std::vector<QPointF> poly) {
        AnalyticCase c;
        c.name = std::move(name);
        c.width = 80;
        c.height = 64;
        QPainterPath path;
        path.addPolygon(QPolygonF(QList<QPointF>(poly.begin(), poly.end())));
        path.closeSubpath();
        c.path = path;
        c.value = [poly](double x, double y) { return inside(poly, x, y) ? 1.0 : 0.0; };
        c.style = white;
        cases.push_back(std::move(c));
    };
    region("rectangle on half-pixel edges",
           {{10.5, 10.5}, {60.5, 10.5}, {60.5, 40.5}, {10.5, 40.5}});
    // The sliver widens from 0.1 px at the left end to 0.4 px at the right, below a pixel
    // everywhere.
    region("thin sliver (0.1 to 0.4 px)", {{4, 20}, {76, 30}, {76, 30.4}, {4, 20.1}});
    {
        AnalyticCase c;
        c.name = "circle, r = 27.7 px";
        c.width = 80;
        c.height = 80;
        const QPointF centre(40.3, 39.6);
        const double r = 27.7;
        c.path = circle(centre, r);
        c.value = [centre, r](double x, double y) {
            return std::hypot(x - centre.x(), y - centre.y()) < r ? 1.0 : 0.0;
        };
        c.style = white;
        cases.push_back(std::move(c));
    }
    {
        // Black to white across 256 pixels: every pixel one step of the ramp.
        AnalyticCase c;
        c.name = "256-step gradient";
        c.width = 256;
        c.height = 4;
        c.gradient = true;
        c.path.addRect(0, 0, 256, 4);
        // The value at pixel 0's centre is 0.5 / 256, about 0.002.
        c.value = [](double x, double) { return std::clamp(x / 256.0, 0.0, 1.0); };
        c.style.type = FillStyle::LinearGradient;
        c.style.gradient.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
        // Gradient space -16384..16384 onto pixels 0..256.
        c.style.matrix.scaleX = c.style.matrix.scaleY = 256.0 / 32768.0;
        c.style.matrix.translateX = 128;
        cases.push_back(std::move(c));
    }
    return cases;
}

// The case's value per pixel: the mean of 16x16 samples (area coverage), or
// the sample at the pixel centre (what an aliased fill should follow).
std::vector<double> reference(const AnalyticCase& c, bool centres) {
    // Per pixel: 256 samples at sub-pixel centres for area, or one sample at the pixel's centre.
    std::vector<double> out(std::size_t(c.width) * std::size_t(c.height));
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            double sum = 0;
            const int n = centres ? 1 : 16;
            for (int j = 0; j < n; ++j)
                for (int i = 0; i < n; ++i)
                    sum += c.value(x + (i + 0.5) / n, y + (j + 0.5) / n);
            out[std::size_t(y) * std::size_t(c.width) + std::size_t(x)] = sum / (n * n);
        }
    return out;
}

struct Error {
    double largest = 0, mean = 0; // in 8-bit levels
};

// Coverage is read from alpha, since the fill is opaque white; the gradient from red, which is the
// plain value because the ramp is opaque. Errors are in 8-bit levels: a pixel of 128/255 against a
// wanted 0.5 is 0.5 levels off.
Error compare(const AnalyticCase& c, const QImage& image, const std::vector<double>& ref) {
    Error e;
    double sum = 0;
    int counted = 0;
    for (int y = 0; y < c.height; ++y) {
        // Reads 32-bit pixels straight from the rows, so the image must be a 32-bit format.
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < c.width; ++x) {
            const double got = (c.gradient ? qRed(line[x]) : qAlpha(line[x])) / 255.0;
            const double want = ref[std::size_t(y) * std::size_t(c.width) + std::size_t(x)];
            // The mean counts the pixels that either one touches.
            if (!c.gradient && got == 0 && want == 0)
                continue;
            const double diff = std::abs(got - want) * 255;
            e.largest = std::max(e.largest, diff);
            sum += diff;
            ++counted;
        }
    }
    e.mean = counted ? sum / counted : 0;
    return e;
}

} // namespace

int main(int argc, char** argv) {
    // The order is relied on: the verdict pairs 0 with 1 and 2 with 3; the fine-tolerance Cairo
    // engine at 4 is only printed.
    std::vector<std::unique_ptr<Engine>> engines;
    engines.push_back(std::make_unique<QtEngine>(true));
    engines.push_back(std::make_unique<CairoEngine>(true));
    engines.push_back(std::make_unique<QtEngine>(false));
    engines.push_back(std::make_unique<CairoEngine>(false));
    // Whether cairo's curve error is its flattening (0.1 px unless set).
    engines.push_back(std::make_unique<CairoEngine>(true, 0.01));

    // Accuracy first: it needs no corpus.
    std::printf("Accuracy against exact coverage (16x16 samples a pixel) and against pixel\n"
                "centres (the rule for aliased fills); largest / mean error in 8-bit levels:\n");
    const std::vector<AnalyticCase> cases = analyticCases();
    // Per engine, the worst over all cases, with largest and mean maxed separately, so the two may
    // come from different cases.
    std::vector<Error> worstArea(engines.size()), worstCentre(engines.size());
    for (const AnalyticCase& c : cases) {
        std::printf("  %s\n", c.name.c_str());
        const std::vector<double> area = reference(c, false);
        const std::vector<double> centres = reference(c, true);
        for (std::size_t k = 0; k < engines.size(); ++k) {
            Engine& engine = *engines[k];
            // An identity placement, since the analytic paths are already in pixels.
            engine.prepare({{c.path, c.style, QTransform()}});
            QImage image(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
            // The draw clears the image first, so its uninitialised pixels never reach compare.
            engine.draw(image, 0, 1, true);
            const Error a = compare(c, image, area);
            const Error p = compare(c, image, centres);
            std::printf("    %-36s area %6.1f / %5.2f   centres %6.1f / %5.2f\n",
                        engine.name().c_str(), a.largest, a.mean, p.largest, p.mean);
            worstArea[k].largest = std::max(worstArea[k].largest, a.largest);
            worstArea[k].mean = std::max(worstArea[k].mean, a.mean);
            worstCentre[k].largest = std::max(worstCentre[k].largest, p.largest);
            worstCentre[k].mean = std::max(worstCentre[k].mean, p.mean);
        }
    }

    const QString root =
        argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(KAVIMO_SWF_CORPUS);
    const Corpus corpus = readCorpus(root);
    std::vector<Timing> timings(engines.size());
    // With no corpus the timings stay zero, and the verdict then leaves out speed.
    if (corpus.items.empty()) {
        std::printf("\nNo shapes found under %s: the corpus timings are skipped.\n",
                    qPrintable(root));
    } else {
        std::printf("\nSpeed: %zu shapes (%zu fills) of %zu movies, each drawn centred on a "
                    "%dx%d ARGB32 premultiplied image at 20 twips a pixel; a batch is one "
                    "movie's shapes on a cleared image. Microseconds:\n",
                    corpus.shapeCount, corpus.items.size(), corpus.movies.size(), StageWidth,
                    StageHeight);
        std::printf("  %-36s %12s %12s %12s %12s\n", "engine", "shape med", "shape p90",
                    "batch med", "batch p90");
        for (std::size_t k = 0; k < engines.size(); ++k) {
            timings[k] = timeEngine(*engines[k], corpus);
            std::printf("  %-36s %12.1f %12.1f %12.1f %12.1f\n", engines[k]->name().c_str(),
                        timings[k].shapeMedian, timings[k].shapeP90, timings[k].batchMedian,
                        timings[k].batchP90);
        }
    }

    // Engines 0/1 are the antialiased pair, 2/3 the aliased pair. An aliased
    // pixel is either right or a whole 255 off, so there the mean tells.
    auto verdict = [&](const char* label, std::size_t qt, std::size_t cairo, double Error::*metric,
                       const std::vector<Error>& errors) {
        // metric picks which field of Error is compared, the largest or the mean.
        const double eq = errors[qt].*metric, ec = errors[cairo].*metric;
        char text[256];
        // n is how far the text reaches, so the speed clause is appended after it.
        int n =
            std::snprintf(text, sizeof text, "%s, %s is more exact (%s error %.1f vs %.1f)", label,
                          eq == ec  ? "neither"
                          : eq < ec ? "Qt"
                                    : "Cairo",
                          metric == &Error::largest ? "worst" : "worst mean", eq, ec);
        // Speed compares batch medians: 300 µs for Qt against 450 µs for Cairo reads as Qt 1.50x
        // as fast.
        const double tq = timings[qt].batchMedian, tc = timings[cairo].batchMedian;
        if (!corpus.items.empty() && tq > 0 && tc > 0)
            std::snprintf(text + n, sizeof text - std::size_t(n),
                          " and %s is %.2fx as fast per frame-sized batch",
                          tq <= tc ? "Qt" : "Cairo", std::max(tq, tc) / std::min(tq, tc));
        return std::string(text);
    };
    std::printf(
        "\nConclusion: %s; %s.\n", verdict("antialiased", 0, 1, &Error::largest, worstArea).c_str(),
        verdict("aliased (against pixel centres)", 2, 3, &Error::mean, worstCentre).c_str());
    return 0;
}
