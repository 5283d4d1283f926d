// Shared palette and drawing helpers of the picture generator.
#pragma once

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <functional>
#include <map>

namespace kavimo::artgen {

// A drawing paints one picture onto a transparent image of its designed size.
using Draw = std::function<void(QPainter&, QSizeF)>;
using Registry = std::map<QString, Draw>;

void addTopBarArt(Registry& r);
void addFrameArt(Registry& r);
void addListArt(Registry& r);
void addPlayerArt(Registry& r);

// One palette for the whole window: a soft sky top bar, a cool status strip,
// and a warm accent per channel.
namespace pal {
inline const QColor skyTop{0x8c, 0xd0, 0xf6};
inline const QColor skyBottom{0xc8, 0xea, 0xfc};
inline const QColor skyEdge{0x5f, 0xa8, 0xd8};
inline const QColor ink{0x1b, 0x4f, 0x7a}; // dark blue for lines on light ground
inline const QColor statusTop{0xe6, 0xea, 0xf8};
inline const QColor status{0xd5, 0xdc, 0xf1};
inline const QColor statusLine{0xa9, 0xb6, 0xdc};
inline const QColor blue{0x2d, 0x8c, 0xf0};
inline const QColor green{0x36, 0xc1, 0x6b};
inline const QColor orange{0xff, 0x92, 0x33};
inline const QColor red{0xf0, 0x52, 0x4f};
inline const QColor pink{0xff, 0x5c, 0x93};
inline const QColor purple{0x94, 0x66, 0xe8};
inline const QColor yellow{0xff, 0xc4, 0x1f};
inline const QColor teal{0x19, 0xb5, 0xa5};
inline const QColor grey{0x9a, 0xa5, 0xb1};
inline const QColor selection{136, 179, 221};
} // namespace pal

QColor mix(const QColor& a, const QColor& b, qreal t);
QColor withAlpha(QColor c, int alpha);

// A pen with round caps and joins: every line of a friendly picture is soft.
QPen roundPen(const QColor& c, qreal width);

// A top-lit disc with a slightly darker rim.
void disc(QPainter& p, QPointF centre, qreal radius, const QColor& base);

// A rounded rectangle filled top-lit; no outline when edge is invalid.
void softRect(QPainter& p, const QRectF& r, qreal radius, const QColor& base,
              const QColor& edge = QColor(), qreal edgeWidth = 1.0);

// A triangle with rounded corners, pointing from the middle of its base
// towards tip.
QPainterPath roundTriangle(QPointF tip, qreal length, qreal halfBase, qreal roundness);

// An arc of a circle (degrees, Qt's counter-clockwise convention) ending in an
// arrow head that points along the arc's direction.
void arcArrow(QPainter& p, QPointF centre, qreal radius, qreal startDeg, qreal sweepDeg,
              const QColor& c, qreal width);

// A straight line from a to b ending in an arrow head at b.
void lineArrow(QPainter& p, QPointF a, QPointF b, const QColor& c, qreal width, qreal head);

// A speaker (box and cone) inside the left part of a 24 x 24 picture.
void speaker(QPainter& p, const QColor& c);

} // namespace kavimo::artgen
