// Top bar glyphs: a rounded sticker in the channel's colour with a white
// symbol, its brighter hover look, the current-button marker and the logo.
#include "Kit.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QRadialGradient>
#include <cmath>
#include <numbers>

namespace kavimo::artgen {
namespace {

// The sticker's rectangle inside each top-bar picture. The offsets leave room for the hover halo,
// which spans 0.2..35.8 by 0..35, and for the shadow, which reaches y = 34.
const QRectF kTile(2.5, 1.5, 31, 31);

// Layers are painted bottom up: halo (hover only), shadow, coloured body, then gloss, each
// covering the one before. Hover also makes the accent 14% lighter.
void tile(QPainter& p, const QColor& accent, bool hover) {
    p.setPen(Qt::NoPen);
    if (hover) {
        // A soft halo tells a child the sticker can be pressed.
        p.setBrush(QColor(255, 236, 130, 235));
        // The halo grows 2.3 on each side and more below (2.5) than above (1.5), so it also
        // surrounds the shadow.
        p.drawRoundedRect(kTile.adjusted(-2.3, -1.5, 2.3, 2.5), 11, 11);
    }
    p.setBrush(QColor(20, 70, 120, 60));
    // The shadow is the same shape 1.5 lower and translucent, so only its lower edge shows under
    // the body.
    p.drawRoundedRect(kTile.translated(0, 1.5), 9, 9);
    const QColor base = hover ? accent.lighter(114) : accent;
    softRect(p, kTile, 9, base, Qt::white, 2);
    // Gloss on the upper half.
    QLinearGradient gloss(0, kTile.top(), 0, kTile.center().y());
    gloss.setColorAt(0, QColor(255, 255, 255, 90));
    gloss.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(gloss);
    // Shrinking the bottom by half the height ends the gloss at y = 17, the tile's centre, which
    // is exactly where its gradient reaches zero alpha.
    p.drawRoundedRect(kTile.adjusted(2, 2, -2, -kTile.height() / 2), 7, 7);
}

// The roof is stroked as an open line, the body is filled white, and the door is filled with a
// darker accent so it reads as a cut-out.
void home(QPainter& p, const QColor& accent) {
    QPainterPath roof;
    roof.moveTo(7.5, 17.5);
    roof.lineTo(18, 8);
    roof.lineTo(28.5, 17.5);
    p.setPen(roundPen(Qt::white, 3.2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(roof);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(23, 9, 3, 6), 1, 1); // chimney
    QPainterPath body;
    body.moveTo(11, 16);
    body.lineTo(18, 10);
    body.lineTo(25, 16);
    body.lineTo(25, 25.5);
    body.quadTo(25, 27, 23.5, 27);
    body.lineTo(12.5, 27);
    body.quadTo(11, 27, 11, 25.5);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(accent.darker(115));
    QPainterPath door;
    door.moveTo(16, 27);
    door.lineTo(16, 22);
    // Sweeps 180 degrees clockwise from the left point (16, 22) over the top to (20, 22), giving
    // the door its rounded top.
    door.arcTo(QRectF(16, 20, 4, 4), 180, -180);
    door.lineTo(20, 27);
    door.closeSubpath();
    p.drawPath(door);
}

void notes(QPainter& p, const QColor&) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Translating to each head and rotating there tilts each ellipse about its own centre; save
    // and restore undo the transform before the next head.
    for (QPointF head : {QPointF(12.5, 24), QPointF(23.5, 21.5)}) {
        p.save();
        p.translate(head);
        p.rotate(-22);
        p.drawEllipse(QPointF(0, 0), 4.2, 3.1);
        p.restore();
    }
    // Stems rise from each head's right side to the beam, which is outlined with a thin round pen
    // so its corners are soft.
    p.setPen(roundPen(Qt::white, 2));
    p.drawLine(QPointF(16, 23), QPointF(16, 10));
    p.drawLine(QPointF(27, 20.5), QPointF(27, 7.5));
    QPainterPath beam;
    beam.moveTo(16, 10);
    beam.lineTo(27, 7.5);
    beam.lineTo(27, 11.5);
    beam.lineTo(16, 14);
    beam.closeSubpath();
    p.setPen(roundPen(Qt::white, 1.2));
    p.drawPath(beam);
}

void bubbleA(QPainter& p, const QColor& accent) {
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(7, 6.5, 22, 17.5), 7.5, 7.5);
    QPainterPath tail;
    tail.moveTo(11, 22);
    tail.lineTo(9.5, 28.5);
    tail.lineTo(17, 23);
    tail.closeSubpath();
    p.setPen(roundPen(Qt::white, 1.2));
    p.setBrush(Qt::white);
    // Filling the union draws bubble and tail as one shape, so no line shows where they meet.
    p.drawPath(bubble.united(tail));
    // The single-storey "a" children learn in pinyin.
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(accent.darker(125), 2.6));
    p.drawEllipse(QPointF(16.8, 15.5), 3.9, 4.1);
    p.drawLine(QPointF(21.2, 11.2), QPointF(21.2, 19.6));
}

void characterCard(QPainter& p, const QColor& accent) {
    p.save();
    // The card is rotated 6 degrees about (18, 17). Its shadow is drawn first, offset 1 pixel
    // right and down.
    p.translate(18, 17);
    p.rotate(-6);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 20, 20, 60));
    p.drawRoundedRect(QRectF(-10, -10, 21, 22), 4, 4);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(-11, -11, 21, 22), 4, 4);
    // 字, written with round strokes: the roof, then the child underneath.
    p.translate(-8.5, -9);
    p.setPen(roundPen(accent.darker(115), 2.1));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(8, 0.8), QPointF(8.6, 2.4));
    QPainterPath roof;
    roof.moveTo(1.8, 6.4);
    roof.lineTo(2.2, 4);
    roof.lineTo(14.2, 4);
    roof.lineTo(13.2, 6.2);
    p.drawPath(roof);
    QPainterPath child;
    child.moveTo(4.4, 8);
    child.lineTo(12, 8);
    child.lineTo(8.5, 11);
    child.lineTo(8.5, 17.2);
    child.quadTo(8.5, 18.4, 6.8, 17.6);
    p.drawPath(child);
    p.drawLine(QPointF(1.6, 12.6), QPointF(15.2, 12.6));
    p.restore();
}

// Gives the strokes for 1 and 2, and for every other value those of 3. Each digit fits a box about
// 7.2 by 13 from the origin.
QPainterPath digitPath(int d) {
    QPainterPath path;
    switch (d) {
    case 1:
        path.moveTo(0.8, 2.6);
        path.lineTo(3.6, 0);
        path.lineTo(3.6, 13);
        break;
    case 2: {
        const QRectF top(0.2, 0, 6.8, 7);
        path.arcMoveTo(top, 160);
        // The arc runs clockwise from 160 degrees over the top to -40, then goes diagonally to the
        // bottom-left and along the base.
        path.arcTo(top, 160, -200);
        path.lineTo(0.2, 13);
        path.lineTo(7.2, 13);
        break;
    }
    default: {
        const QRectF top(0.6, 0, 6, 6.4), bottom(0, 6.4, 7.2, 6.6);
        path.arcMoveTo(top, 150);
        // The top bowl ends at -90 degrees, the point (3.6, 6.4), which is also where the bottom
        // bowl's arc at 90 degrees begins, so the two bowls join without a gap.
        path.arcTo(top, 150, -240);
        path.arcTo(bottom, 90, -240);
        break;
    }
    }
    return path;
}

void digits(QPainter& p, const QColor&) {
    p.setPen(roundPen(Qt::white, 2.6));
    p.setBrush(Qt::NoBrush);
    // Per-digit offsets; the differing tops give the row its bouncing baseline.
    const qreal lefts[3] = {6.5, 14.3, 23};
    const qreal tops[3] = {8.5, 12, 9};
    for (int d = 1; d <= 3; ++d)
        p.drawPath(digitPath(d).translated(lefts[d - 1], tops[d - 1]));
}

void abc(QPainter& p, const QColor&) {
    p.setPen(roundPen(Qt::white, 2.5));
    p.setBrush(Qt::NoBrush);
    const qreal top = 10.5, bottom = 23.5;
    QPainterPath a;
    a.moveTo(6, bottom);
    a.lineTo(9.7, top);
    a.lineTo(13.4, bottom);
    a.moveTo(7.6, 19.2);
    a.lineTo(11.8, 19.2);
    QPainterPath b;
    // The b's lower bowl bulges further (7.2) than its upper one (6.2). mid is where the two bowls
    // meet the stem.
    const qreal bx = 15.4, mid = 16.8;
    b.moveTo(bx, top);
    b.lineTo(bx, bottom);
    b.lineTo(bx + 3, bottom);
    b.cubicTo(bx + 7.2, bottom, bx + 7.2, mid, bx + 3, mid);
    b.lineTo(bx, mid);
    b.moveTo(bx, top);
    b.lineTo(bx + 2.6, top);
    b.cubicTo(bx + 6.2, top, bx + 6.2, mid, bx + 2.6, mid);
    QPainterPath c;
    const QRectF cBox(23.3, top, 8, bottom - top);
    c.arcMoveTo(cBox, 50);
    // 260 degrees from 50 leaves the c open toward the right.
    c.arcTo(cBox, 50, 260);
    p.drawPath(a);
    p.drawPath(b);
    p.drawPath(c);
}

// Two mirrored cubic halves run from the bottom tip at y + 0.9s up to the dip at y - 0.35s and
// back; s scales the whole heart.
QPainterPath heartPath(QPointF centre, qreal size) {
    const qreal s = size;
    QPainterPath h;
    h.moveTo(centre.x(), centre.y() + s * 0.9);
    h.cubicTo(centre.x() - s * 1.3, centre.y(), centre.x() - s * 0.9, centre.y() - s * 1.05,
              centre.x(), centre.y() - s * 0.35);
    h.cubicTo(centre.x() + s * 0.9, centre.y() - s * 1.05, centre.x() + s * 1.3, centre.y(),
              centre.x(), centre.y() + s * 0.9);
    return h;
}

void book(QPainter& p, const QColor& accent) {
    p.setPen(roundPen(Qt::white, 1.2));
    p.setBrush(Qt::white);
    // side is -1 for the left page and +1 for the right, so one path mirrors into both pages about
    // x = 18.
    for (int side : {-1, 1}) {
        QPainterPath page;
        page.moveTo(18, 15);
        page.cubicTo(18 + side * 4, 12.5, 18 + side * 8, 12.5, 18 + side * 11, 13.5);
        page.lineTo(18 + side * 11, 26);
        page.cubicTo(18 + side * 8, 25, 18 + side * 4, 25, 18, 27.5);
        page.closeSubpath();
        p.drawPath(page);
    }
    p.setPen(roundPen(accent.darker(135), 1.1));
    p.drawLine(QPointF(18, 15.5), QPointF(18, 27));
    for (int side : {-1, 1})
        for (qreal y : {18.0, 21.0})
            p.drawLine(QPointF(18 + side * 3, y), QPointF(18 + side * 8.5, y - 0.8));
    p.setPen(roundPen(Qt::white, 1.4));
    p.setBrush(QColor(0xff, 0x4f, 0x6d));
    p.drawPath(heartPath(QPointF(18, 8.6), 4.2));
}

void toolbox(QPainter& p, const QColor& accent) {
    p.setPen(roundPen(Qt::white, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(13.5, 8.5, 9, 6), 2.5, 2.5); // handle
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(7, 13, 22, 14), 3.5, 3.5);
    p.setPen(roundPen(accent.darker(120), 1.4));
    p.drawLine(QPointF(7.5, 18), QPointF(28.5, 18));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xc4, 0x1f));
    p.drawRoundedRect(QRectF(15.5, 16, 5, 4.5), 1.5, 1.5); // latch
}

// Ten points alternate outer and inner radius every 36 degrees, starting straight up (-π/2 with y
// pointing down). For example, i = 1 lies at -54 degrees on the inner radius.
QPainterPath starPath(QPointF c, qreal outer, qreal inner) {
    QPainterPath s;
    for (int i = 0; i < 10; ++i) {
        const qreal r = i % 2 ? inner : outer;
        const qreal a = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
        const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
        if (i == 0)
            s.moveTo(pt);
        else
            s.lineTo(pt);
    }
    s.closeSubpath();
    return s;
}

void gift(QPainter& p, const QColor& accent) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(8.5, 16, 19, 11.5), 2.5, 2.5);
    p.drawRoundedRect(QRectF(7, 12, 22, 5), 2, 2);
    const QColor ribbon = QColor(0xff, 0xc4, 0x1f);
    p.setBrush(ribbon);
    p.drawRect(QRectF(16.4, 12, 3.2, 15.5));
    p.setPen(roundPen(ribbon, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(12.2, 7.6, 5.2, 4.2));
    p.drawEllipse(QRectF(18.6, 7.6, 5.2, 4.2));
    p.setPen(roundPen(accent.darker(120), 0.8));
    p.drawLine(QPointF(8, 17), QPointF(28, 17));
    p.setPen(roundPen(Qt::white, 0.8));
    p.setBrush(ribbon);
    p.drawPath(starPath(QPointF(28.5, 7), 3.6, 1.6));
    p.drawPath(starPath(QPointF(7.5, 8.5), 2.4, 1.1));
}

using Symbol = void (*)(QPainter&, const QColor&);

// Ties a picture's base name to its sticker colour and the function that draws its symbol.
struct Channel {
    const char* name;
    QColor accent;
    Symbol symbol;
};

// A small white triangle pointing up; the size is ignored.
void marker(QPainter& p, QSizeF) {
    p.setPen(roundPen(QColor(255, 255, 255), 1.2));
    p.setBrush(Qt::white);
    QPainterPath tri;
    tri.moveTo(4.5, 1.2);
    tri.lineTo(8.2, 7.5);
    tri.lineTo(0.8, 7.5);
    tri.closeSubpath();
    p.drawPath(tri);
}

void sun(QPainter& p, QPointF c, qreal r) {
    const QColor rays(0xff, 0xb3, 0x1a);
    p.setPen(Qt::NoPen);
    p.setBrush(rays);
    // Ten rays, 36 degrees apart and starting 18 degrees off the x axis, each placed r + 9.5 out
    // along the rotated axis.
    for (int i = 0; i < 10; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 36 + 18);
        p.drawPath(roundTriangle(QPointF(r + 9.5, 0), 8, 3.6, 0.3).translated(0, 0));
        p.restore();
    }
    // The gradient's centre is offset up and to the left of the disc, so the highlight sits there.
    QRadialGradient g(c.x() - r * 0.3, c.y() - r * 0.4, r * 1.5);
    g.setColorAt(0, QColor(0xff, 0xf2, 0x9e));
    g.setColorAt(0.55, QColor(0xff, 0xd2, 0x3f));
    g.setColorAt(1, QColor(0xff, 0xa9, 0x1f));
    p.setBrush(g);
    p.setPen(QPen(QColor(0xf0, 0x8a, 0x12), 1.5));
    p.drawEllipse(c, r, r);
    // A smiling face.
    const QColor face(0x6b, 0x3a, 0x12);
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(QPointF(c.x() - r * 0.36, c.y() - r * 0.18), r * 0.1, r * 0.14);
    p.drawEllipse(QPointF(c.x() + r * 0.36, c.y() - r * 0.18), r * 0.1, r * 0.14);
    p.setBrush(QColor(0xff, 0x7a, 0x7a, 150));
    p.drawEllipse(QPointF(c.x() - r * 0.58, c.y() + r * 0.2), r * 0.17, r * 0.11);
    p.drawEllipse(QPointF(c.x() + r * 0.58, c.y() + r * 0.2), r * 0.17, r * 0.11);
    p.setPen(roundPen(face, 1.8));
    p.setBrush(Qt::NoBrush);
    const QRectF mouth(c.x() - r * 0.34, c.y() - r * 0.12, r * 0.68, r * 0.56);
    // Angles are in sixteenths of a degree; the sweep goes clockwise from -20 to -160 through the
    // bottom, making a smile.
    p.drawArc(mouth, -20 * 16, -140 * 16);
}

// The name in a round Chinese font when the system has one; without it the
// logo keeps its sun and shows a row of stars instead of letters.
void logo(QPainter& p, QSizeF size) {
    // The sun is centred 30 pixels from the left at mid-height with radius 15; the text is placed
    // to its right.
    sun(p, QPointF(30, size.height() / 2), 15);
    const QString name = QString::fromUtf8("卡维莫");
    const QString family = QStringLiteral("WenQuanYi Zen Hei");
    QFont font(family);
    font.setPixelSize(31);
    font.setBold(true);
    const QFontMetricsF fm(font);
    // Both the family and a glyph for every character are required; a single missing glyph
    // switches to the stars.
    bool haveFont = QFontDatabase::families().contains(family);
    for (QChar ch : name)
        haveFont = haveFont && fm.inFont(ch);
    if (!haveFont) {
        p.setPen(roundPen(Qt::white, 1));
        p.setBrush(QColor(0xff, 0xc4, 0x1f));
        for (int i = 0; i < 4; ++i)
            p.drawPath(starPath(QPointF(74 + i * 28, 30 + (i % 2 ? 6 : -6)), 10, 4.5));
        return;
    }
    QPainterPath text;
    const qreal width = fm.horizontalAdvance(name);
    // Centres the text in the space from x = 62 to the right edge. For example, a 200-wide logo
    // and 93-wide text give left = 62 + (138 - 93) / 2 = 84.5.
    const qreal left = 62 + (size.width() - 62 - width) / 2;
    text.addText(left, size.height() / 2 + fm.ascent() / 2 - 3, font, name);
    p.setBrush(Qt::NoBrush);
    // Three passes: a shadow stroke 1.5 lower, then an orange outline, then the gradient fill
    // drawn last over the inner half of the strokes.
    p.setPen(roundPen(QColor(20, 70, 120, 70), 5));
    p.drawPath(text.translated(0, 1.5));
    p.setPen(roundPen(QColor(0xf0, 0x7a, 0x12), 4.5));
    p.drawPath(text);
    QLinearGradient fill(0, 14, 0, 46);
    fill.setColorAt(0, Qt::white);
    fill.setColorAt(1, QColor(0xff, 0xf1, 0xc2));
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawPath(text);
}

} // namespace

// Each of the nine channels registers a plain and a "_hover" drawing, 18 in all, then the marker
// and the logo are added.
void addTopBarArt(Registry& r) {
    const Channel channels[] = {
        {"sbtnMain", pal::orange, home},
        {"sbtnMusic", pal::pink, notes},
        {"sbtnSpell", pal::green, bubbleA},
        {"sbtnWord", pal::red, characterCard},
        {"stbnNumber", pal::purple, digits},
        {"sbtnEnglish", pal::blue, abc},
        {"sbtnknowledge", pal::yellow, book},
        {"sbtnTools", pal::teal, toolbox},
        {"sbtnMore", QColor(0xe0, 0x5c, 0xc8), gift},
    };
    for (const Channel& c : channels) {
        for (bool hover : {false, true}) {
            const QString name = QString::fromLatin1(c.name) + (hover ? "_hover" : "");
            // The lambda copies the channel and the hover flag, so it stays usable after the local
            // array is gone.
            r[name] = [c, hover](QPainter& p, QSizeF) {
                tile(p, c.accent, hover);
                c.symbol(p, c.accent);
            };
        }
    }
    r["imgCurPos"] = marker;
    r["logo"] = logo;
}

} // namespace kavimo::artgen
