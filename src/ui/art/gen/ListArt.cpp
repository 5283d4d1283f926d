// Catalog tree images, play-mode images and the two main-menu glyphs.
#include "Kit.h"

#include <QLinearGradient>

namespace kavimo::artgen {
namespace {

// The centre of a 16x16 picture.
const QPointF kMid(8, 8);

// A grey disc with a white triangle pointing right. When open, the triangle turns 90 degrees
// clockwise on screen and points down.
void folderButton(QPainter& p, bool open) {
    disc(p, kMid, 7, pal::grey);
    p.save();
    p.translate(kMid);
    if (open)
        p.rotate(90);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The tip is 3.8 right of centre and the base 6.2 behind it at x -2.4, so the triangle sits
    // roughly over the centre.
    p.drawPath(roundTriangle(QPointF(3.8, 0), 6.2, 3.6, 0.25));
    p.restore();
}

void arrowDisc(QPainter& p) {
    disc(p, kMid, 7, pal::blue);
    // The shaft runs along the centre line from x 4 to the tip at 12.2, with a head 4 long.
    lineArrow(p, QPointF(4, 8), QPointF(12.2, 8), Qt::white, 1.9, 4);
}

// Two reels on top, a body box under them and a lens cone on the right. The white dots and the
// highlight bar are drawn last, so they lie over the reels and the body.
void camera(QPainter& p, const QColor& c) {
    p.setPen(roundPen(c.darker(120), 1));
    p.setBrush(c);
    p.drawEllipse(QPointF(4.2, 4.3), 2.5, 2.5);
    p.drawEllipse(QPointF(8.6, 4.3), 2.5, 2.5);
    softRect(p, QRectF(1.5, 6.5, 9.5, 7.5), 2, c, c.darker(120));
    QPainterPath lens;
    lens.moveTo(10.5, 9);
    lens.lineTo(14.8, 6.6);
    lens.lineTo(14.8, 13.9);
    lens.lineTo(10.5, 11.5);
    lens.closeSubpath();
    // softRect left its own pen and brush set, so the lens sets both again.
    p.setPen(roundPen(c.darker(120), 1));
    p.setBrush(c.lighter(110));
    p.drawPath(lens);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 200));
    p.drawEllipse(QPointF(4.2, 4.3), 0.9, 0.9);
    p.drawEllipse(QPointF(8.6, 4.3), 0.9, 0.9);
    p.drawRoundedRect(QRectF(3, 8, 3, 1.6), 0.8, 0.8);
}

void headphones(QPainter& p) {
    const QColor c = pal::pink;
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(c.darker(110), 2));
    // Qt arc angles are in sixteenths of a degree: 0 to 180*16 is the upper half circle, the
    // headband.
    p.drawArc(QRectF(2.5, 2.5, 11, 11), 0, 180 * 16);
    p.drawLine(QPointF(2.5, 8), QPointF(2.5, 10));
    p.drawLine(QPointF(13.5, 8), QPointF(13.5, 10));
    // The ear cups are drawn after the band and the short side lines, so they cover the band's
    // ends.
    softRect(p, QRectF(1, 8.5, 4.2, 6.5), 2, c, c.darker(125));
    softRect(p, QRectF(10.8, 8.5, 4.2, 6.5), 2, c, c.darker(125));
}

void textPage(QPainter& p) {
    const QColor c = pal::green;
    p.setPen(QPen(c.darker(115), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(2.5, 1.5, 11, 13), 2, 2);
    p.setPen(roundPen(c, 1.4));
    // Three full lines of text and a shorter last line at y 12.
    for (qreal y : {4.5, 7.0, 9.5})
        p.drawLine(QPointF(5, y), QPointF(11, y));
    p.drawLine(QPointF(5, 12), QPointF(8.5, 12));
}

void globe(QPainter& p, QPointF c, qreal r) {
    disc(p, c, r, pal::blue);
    // Two friendly green lands, kept inside the disc.
    QPainterPath ball;
    // The clipping disc is 0.6 smaller than the globe, so the lands stop short of the darker rim.
    ball.addEllipse(c, r - 0.6, r - 0.6);
    QPainterPath land;
    land.addEllipse(QRectF(c.x() - r * 0.8, c.y() - r * 0.7, r * 0.8, r * 0.75));
    land.addEllipse(QRectF(c.x() + r * 0.05, c.y() + r * 0.05, r * 0.8, r * 0.7));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x7c, 0xd9, 0x5a));
    p.drawPath(land.intersected(ball));
    p.setBrush(Qt::NoBrush);
    // The grid pen scales with the radius: for r 7 it is 1 pixel wide.
    p.setPen(QPen(QColor(255, 255, 255, 200), r / 7));
    // A narrow ellipse for the meridians, then the equator and the central meridian, each ending
    // 0.6 inside the edge.
    p.drawEllipse(c, r * 0.42, r - 0.6);
    p.drawLine(QPointF(c.x() - r + 0.6, c.y()), QPointF(c.x() + r - 0.6, c.y()));
    p.drawLine(QPointF(c.x(), c.y() - r + 0.6), QPointF(c.x(), c.y() + r - 0.6));
}

void gear(QPainter& p) {
    const QColor c(0x6e, 0x7f, 0x96);
    QPainterPath teeth;
    p.save();
    p.translate(kMid);
    // Eight teeth, one every 45 degrees. Each is a rounded bar from radius 3.6 to 7.6 above the
    // centre, rotated into place; the body's radius of 5.4 overlaps their inner ends.
    for (int i = 0; i < 8; ++i) {
        QPainterPath tooth;
        tooth.addRoundedRect(QRectF(-1.7, -7.6, 3.4, 4), 0.9, 0.9);
        teeth.addPath(QTransform().rotate(i * 45).map(tooth));
    }
    QPainterPath body;
    body.addEllipse(QPointF(0, 0), 5.4, 5.4);
    QPainterPath hole;
    hole.addEllipse(QPointF(0, 0), 2.1, 2.1);
    QLinearGradient g(0, -8, 0, 8);
    g.setColorAt(0, c.lighter(130));
    g.setColorAt(1, c.darker(110));
    p.setPen(QPen(c.darker(130), 0.8));
    p.setBrush(g);
    // The teeth and body are united into one outline and the hole is cut out. The pen then draws a
    // single outer edge, and the centre stays transparent.
    p.drawPath(teeth.united(body).subtracted(hole));
    p.restore();
}

// Play modes share one blue so the button reads as one control.
const QColor kMode = QColor(0x24, 0x7f, 0xe0);

void loopList(QPainter& p) {
    // Two 150-degree arcs, half a turn apart and each with its own head, follow each other round
    // the same circle.
    arcArrow(p, QPointF(12, 12), 7.5, 20, 150, kMode, 2.4);
    arcArrow(p, QPointF(12, 12), 7.5, 200, 150, kMode, 2.4);
}

void inOrder(QPainter& p) {
    p.setPen(roundPen(pal::grey.darker(115), 2.2));
    // Four list rows on the left, the last one shorter.
    for (qreal y : {5.0, 10.5, 16.0})
        p.drawLine(QPointF(3, y), QPointF(11, y));
    p.drawLine(QPointF(3, 21), QPointF(8, 21));
    // A downward arrow on the right at x 17, for playing in order.
    lineArrow(p, QPointF(17, 3), QPointF(17, 21.5), kMode, 2.6, 5.5);
}

void singleLoop(QPainter& p) {
    // A 300-degree arc starting at 60 degrees leaves a gap at the upper right, where the head
    // lands. An orange figure one is drawn inside.
    arcArrow(p, QPointF(12, 12), 8, 60, 300, kMode, 2.3);
    p.setPen(roundPen(pal::orange.darker(110), 2.2));
    p.setBrush(Qt::NoBrush);
    QPainterPath one;
    one.moveTo(10, 9.8);
    one.lineTo(12.6, 7.8);
    one.lineTo(12.6, 16.2);
    p.drawPath(one);
}

void shuffle(QPainter& p) {
    // Each call draws a straight stub, an S-curve from fromY to toY between x 6 and 16, and an
    // arrow on to x 22. Two calls with swapped ends make the crossing.
    auto crossing = [&p](qreal fromY, qreal toY) {
        QPainterPath path;
        path.moveTo(2.5, fromY);
        path.lineTo(6, fromY);
        path.cubicTo(11, fromY, 11, toY, 16, toY);
        p.setBrush(Qt::NoBrush);
        p.setPen(roundPen(kMode, 2.3));
        p.drawPath(path);
        lineArrow(p, QPointF(15.5, toY), QPointF(22, toY), kMode, 2.3, 5);
    };
    crossing(6.5, 17.5);
    crossing(17.5, 6.5);
}

} // namespace

// These drawings ignore the size they are given and use fixed 16x16 or 24x24 coordinates, so they
// fit only their designed sizes. tree7 and il2_0 share one globe drawing.
void addListArt(Registry& r) {
    r["tree0"] = [](QPainter& p, QSizeF) { folderButton(p, false); };
    r["tree1"] = [](QPainter& p, QSizeF) { folderButton(p, true); };
    r["tree2"] = [](QPainter& p, QSizeF) { arrowDisc(p); };
    r["tree3"] = [](QPainter& p, QSizeF) { camera(p, pal::orange); };
    r["tree4"] = [](QPainter& p, QSizeF) { headphones(p); };
    r["tree5"] = [](QPainter& p, QSizeF) { textPage(p); };
    r["tree6"] = [](QPainter& p, QSizeF) { camera(p, pal::purple); };
    r["tree7"] = [](QPainter& p, QSizeF) { globe(p, kMid, 7); };
    r["playmode0"] = [](QPainter& p, QSizeF) { loopList(p); };
    r["playmode1"] = [](QPainter& p, QSizeF) { inOrder(p); };
    r["playmode2"] = [](QPainter& p, QSizeF) { singleLoop(p); };
    r["playmode3"] = [](QPainter& p, QSizeF) { shuffle(p); };
    r["il2_0"] = [](QPainter& p, QSizeF) { globe(p, kMid, 7); };
    r["il2_1"] = [](QPainter& p, QSizeF) { gear(p); };
}

} // namespace kavimo::artgen
