// Window frame: the sky top bar, the status strip and the window buttons.
// Pictures that the window stretches change only across the stretch.
#include "Kit.h"

#include <QLinearGradient>

namespace kavimo::artgen {
namespace {

QLinearGradient sky(qreal height) {
    // The gradient runs down the given height. At 0.75 it is already 80% of the way to skyBottom,
    // so most of the change happens in the upper three quarters.
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, pal::skyTop);
    g.setColorAt(0.75, mix(pal::skyTop, pal::skyBottom, 0.8));
    g.setColorAt(1, pal::skyBottom);
    return g;
}

// The top bar: sky with a light rim at the top and a firm line under it.
void topBar(QPainter& p, QSizeF s, int edge) {
    p.fillRect(QRectF(QPointF(0, 0), s), sky(s.height()));
    // A light rim in row 0: skyTop moved 45% towards white.
    p.fillRect(QRectF(0, 0, s.width(), 1), mix(pal::skyTop, Qt::white, 0.45));
    p.fillRect(QRectF(0, s.height() - 1, s.width(), 1), pal::skyEdge);
    if (edge == 0)
        return;
    // Outer border on the window's left (edge -1) or right (edge 1) side,
    // with a highlight just inside it.
    const qreal outer = edge < 0 ? 0 : s.width() - 1, inner = edge < 0 ? 1 : s.width() - 2;
    p.fillRect(QRectF(outer, 0, 1, s.height()), pal::skyEdge);
    // The highlight runs from row 1 to height-2, so the top rim and the bottom line stay unbroken.
    p.fillRect(QRectF(inner, 1, 1, s.height() - 2), QColor(255, 255, 255, 70));
}

// Same layout as topBar for the status strip: a vertical gradient, a line in row 0 with a white
// row under it, and a line in the last row. With edge ±1 it adds only a border column, with no
// highlight.
void statusBar(QPainter& p, QSizeF s, int edge) {
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, pal::statusTop);
    g.setColorAt(0.5, pal::status);
    g.setColorAt(1, pal::status.darker(104));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    p.fillRect(QRectF(0, 0, s.width(), 1), pal::statusLine);
    p.fillRect(QRectF(0, 1, s.width(), 1), QColor(255, 255, 255, 150));
    p.fillRect(QRectF(0, s.height() - 1, s.width(), 1), pal::statusLine);
    if (edge == 0)
        return;
    const qreal outer = edge < 0 ? 0 : s.width() - 1;
    p.fillRect(QRectF(outer, 0, 1, s.height()), pal::statusLine);
}

// Normal starts at 1 so that int(look) gives the 1, 2 and 3 suffixes of the button names.
enum class Look { Normal = 1, Hover, Pressed };
enum class Glyph { Menu, Min, Max, Restore, Close };

// The button hangs from the top edge of the window: square above, round below.
QPainterPath hangingShape(QSizeF s) {
    // The shape is inset one pixel at each side and at the bottom; only the two lower corners are
    // rounded, with k = 5. For 33x19 it spans x 1 to 32 and y 0 to 18.
    const QRectF r(1, 0, s.width() - 2, s.height() - 1);
    const qreal k = 5;
    QPainterPath path;
    path.moveTo(r.topLeft());
    path.lineTo(r.topRight());
    path.lineTo(r.right(), r.bottom() - k);
    path.quadTo(r.bottomRight(), QPointF(r.right() - k, r.bottom()));
    path.lineTo(r.left() + k, r.bottom());
    path.quadTo(r.bottomLeft(), QPointF(r.left(), r.bottom() - k));
    path.closeSubpath();
    return path;
}

// Draws around the painter's origin, which windowButton has already moved to the button centre.
void glyphShape(QPainter& p, Glyph g, const QColor& c) {
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c, 2));
    switch (g) {
    case Glyph::Menu:
        // After the 9.5 shift the three bars sit at y -4, 0 and 4.
        for (qreal y : {5.5, 9.5, 13.5})
            p.drawLine(QPointF(-5.5, y - 9.5), QPointF(5.5, y - 9.5));
        break;
    case Glyph::Min:
        p.drawLine(QPointF(-5, 4), QPointF(5, 4));
        break;
    case Glyph::Max:
        p.setPen(roundPen(c, 1.7));
        p.drawRoundedRect(QRectF(-5.5, -4.5, 11, 9), 2, 2);
        p.drawLine(QPointF(-5, -3.2), QPointF(5, -3.2));
        break;
    case Glyph::Restore:
        p.setPen(roundPen(c, 1.6));
        // The window behind shows only as its corner, drawn as an open polyline. The front box
        // sits below and to the left of it.
        p.drawPolyline(QPolygonF{QPointF(-2.5, -3), QPointF(-2.5, -5.5), QPointF(5.5, -5.5),
                                 QPointF(5.5, 1), QPointF(3, 1)});
        p.drawRoundedRect(QRectF(-5.5, -2.5, 8, 7.5), 1.5, 1.5);
        break;
    case Glyph::Close:
        p.setPen(roundPen(c, 2.2));
        p.drawLine(QPointF(-4.2, -4.2), QPointF(4.2, 4.2));
        p.drawLine(QPointF(-4.2, 4.2), QPointF(4.2, -4.2));
        break;
    }
}

void windowButton(QPainter& p, QSizeF s, Glyph g, Look look) {
    const bool close = g == Glyph::Close;
    // A Normal button paints no background, only its glyph on the frame's sky.
    if (look != Look::Normal) {
        QColor fill;
        if (close)
            fill = look == Look::Hover ? QColor(0xff, 0x6b, 0x6b) : QColor(0xd9, 0x41, 0x3f);
        else
            fill = look == Look::Hover ? QColor(255, 255, 255, 110) : QColor(30, 100, 170, 110);
        QLinearGradient grad(0, 0, 0, s.height());
        grad.setColorAt(0, fill);
        // Close fades to 8% darker; the other buttons keep one flat translucent fill.
        grad.setColorAt(1, close ? fill.darker(108) : fill);
        p.setPen(close ? QPen(fill.darker(120), 1) : QPen(QColor(255, 255, 255, 120), 1));
        p.setBrush(grad);
        p.drawPath(hangingShape(s));
    }
    // The centre is half a pixel above the middle, and Pressed moves it one pixel down. For 33x19:
    // (16.5, 9) normally and (16.5, 10) pressed.
    const QPointF centre(s.width() / 2, s.height() / 2 - 0.5 + (look == Look::Pressed ? 1 : 0));
    p.save();
    p.translate(centre);
    // On the light sky the glyph is dark blue; on a red or pressed button, white.
    const bool onDark = look == Look::Pressed || (close && look == Look::Hover);
    // On light ground a translucent white copy one pixel lower is drawn first, so it shows under
    // the glyph as a highlight.
    if (!onDark) {
        p.save();
        p.translate(0, 1);
        glyphShape(p, g, QColor(255, 255, 255, 160));
        p.restore();
    }
    glyphShape(p, g, onDark ? QColor(Qt::white) : pal::ink);
    p.restore();
}

} // namespace

void addFrameArt(Registry& r) {
    r["imgTl"] = [](QPainter& p, QSizeF s) { topBar(p, s, -1); };
    r["imgTc"] = [](QPainter& p, QSizeF s) { topBar(p, s, 0); };
    r["imgTr"] = [](QPainter& p, QSizeF s) { topBar(p, s, 1); };
    r["imgBottomLeft"] = [](QPainter& p, QSizeF s) { statusBar(p, s, -1); };
    r["imgBottom"] = [](QPainter& p, QSizeF s) { statusBar(p, s, 0); };
    r["imgBottomRight"] = [](QPainter& p, QSizeF s) { statusBar(p, s, 1); };
    // Each prefix gets three entries, for example limgClose1, limgClose2 and limgClose3: 15
    // drawings in all.
    const std::pair<const char*, Glyph> buttons[] = {{"limgMenu", Glyph::Menu},
                                                     {"limgMin", Glyph::Min},
                                                     {"limgMax", Glyph::Max},
                                                     {"limgNor", Glyph::Restore},
                                                     {"limgClose", Glyph::Close}};
    for (const auto& button : buttons) {
        const Glyph glyph = button.second;
        for (Look look : {Look::Normal, Look::Hover, Look::Pressed}) {
            const QString key = QString::fromLatin1(button.first) + QString::number(int(look));
            // The lambda captures glyph and look by value, because the loop variables are gone by
            // the time the drawing runs.
            r[key] = [glyph, look](QPainter& p, QSizeF s) { windowButton(p, s, glyph, look); };
        }
    }
}

} // namespace kavimo::artgen
