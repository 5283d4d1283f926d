// Transport bar glyphs, the volume panel, the magnifier and the scroll bar.
#include "Kit.h"

#include <QLinearGradient>

namespace kavimo::artgen {
namespace {

// The centre of a 24x24 picture.
const QPointF kMid(12, 12);

void play(QPainter& p) {
    disc(p, kMid, 10.5, pal::green);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The tip is at x 17.6 and the base 9.6 behind it at x 8, so the triangle sits a little right
    // of the disc's centre.
    p.drawPath(roundTriangle(QPointF(17.6, 12), 9.6, 5.6, 0.22));
}

void pause(QPainter& p) {
    disc(p, kMid, 10.5, pal::orange);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Two bars 3.2 wide at x 7.8 and x 13, leaving a 2-pixel gap centred on x 12.
    p.drawRoundedRect(QRectF(7.8, 6.8, 3.2, 10.4), 1.4, 1.4);
    p.drawRoundedRect(QRectF(13, 6.8, 3.2, 10.4), 1.4, 1.4);
}

void soundOn(QPainter& p) {
    speaker(p, pal::blue);
    p.setBrush(Qt::NoBrush);
    p.setPen(roundPen(pal::blue, 1.8));
    // Two sound waves from -50 to 50 degrees, in sixteenths of a degree, on the speaker's right.
    // The smaller one is centred at (13.5, 12), the larger at (15, 12).
    p.drawArc(QRectF(9.5, 8, 8, 8), -50 * 16, 100 * 16);
    p.drawArc(QRectF(7.5, 4.5, 15, 15), -50 * 16, 100 * 16);
}

void muted(QPainter& p) {
    speaker(p, pal::grey);
    p.setPen(roundPen(pal::red, 2.2));
    // A red cross to the right of the grey speaker.
    p.drawLine(QPointF(15, 9), QPointF(21, 15));
    p.drawLine(QPointF(15, 15), QPointF(21, 9));
}

void skip(QPainter& p, bool next) {
    disc(p, kMid, 10, pal::blue);
    p.save();
    p.translate(kMid);
    // Mirroring about the centre turns the next glyph into the previous one, so both come from one
    // drawing.
    if (!next)
        p.scale(-1, 1);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The triangle points right with its tip at x 3.2 from centre. The bar stands just beyond it,
    // from 3.4 to 6.0.
    p.drawPath(roundTriangle(QPointF(3.2, 0), 8, 5, 0.22));
    p.drawRoundedRect(QRectF(3.4, -5, 2.6, 10), 1.2, 1.2);
    p.restore();
}

// Draws four arrows, one per diagonal. The y offsets are 0.85 of the x offsets, so the arrows lean
// flatter than 45 degrees. outward points them from inner to outer; otherwise they point from
// outer to inner.
void corners(QPainter& p, QPointF centre, qreal inner, qreal outer, const QColor& c, qreal width,
             bool outward) {
    for (int sx : {-1, 1}) {
        for (int sy : {-1, 1}) {
            const QPointF a(centre.x() + sx * inner, centre.y() + sy * inner * 0.85);
            const QPointF b(centre.x() + sx * outer, centre.y() + sy * outer * 0.85);
            if (outward)
                lineArrow(p, a, b, c, width, 4.2);
            else
                lineArrow(p, b, a, c, width, 4.2);
        }
    }
}

void fullScreen(QPainter& p) {
    p.setPen(QPen(withAlpha(pal::blue, 90), 1.2));
    p.setBrush(withAlpha(pal::blue, 30));
    p.drawRoundedRect(QRectF(6.5, 7.5, 11, 9), 2, 2);
    // On the 24x24 picture the arrows run from 3.5 to 10 out from centre. They end at (2, 3.5),
    // (22, 3.5), (2, 20.5) and (22, 20.5).
    corners(p, kMid, 3.5, 10, pal::blue, 2.2, true);
}

void exitFullScreen(QPainter& p, QSizeF s) {
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.setBrush(QColor(20, 50, 90, 190));
    p.drawRoundedRect(QRectF(0.5, 0.5, s.width() - 1, s.height() - 1), 6, 6);
    // On the exit button the arrows point inwards, from 10.5 out to 3 out, centred on whatever
    // size is given (30x24 by design).
    corners(p, QPointF(s.width() / 2, s.height() / 2), 3, 10.5, Qt::white, 2, false);
}

void magnifier(QPainter& p) {
    // The handle is drawn first, so the lens covers its inner end.
    p.setPen(roundPen(pal::orange, 3.6));
    p.drawLine(QPointF(13, 12.5), QPointF(18, 17.5));
    p.setPen(QPen(pal::blue, 2.4));
    p.setBrush(QColor(0xe8, 0xf5, 0xff));
    p.drawEllipse(QPointF(8.5, 8), 5.6, 5.6);
    p.setPen(roundPen(QColor(255, 255, 255, 230), 1.4));
    p.setBrush(Qt::NoBrush);
    // A short white arc between 100 and 170 degrees gives the lens a glint at its upper left.
    p.drawArc(QRectF(5.4, 4.9, 6.2, 6.2), 100 * 16, 70 * 16);
}

void volumePanel(QPainter& p, QSizeF s) {
    // The half-pixel inset puts the 1-pixel border on whole pixels.
    const QRectF r(0.5, 0.5, s.width() - 1, s.height() - 1);
    p.setPen(QPen(QColor(0xa9, 0xc3, 0xe0), 1));
    QLinearGradient g(0, 0, s.width(), 0);
    g.setColorAt(0, QColor(0xf6, 0xfa, 0xff));
    g.setColorAt(1, QColor(0xe4, 0xef, 0xfb));
    p.setBrush(g);
    p.drawRoundedRect(r, 7, 7);
    // A wedge, wide at the top: louder upwards.
    QPainterPath wedge;
    // The wedge is 14 wide near the top and 2 wide near the bottom. For 30x71 it spans x 8 to 22
    // at y 7 and x 14 to 16 at y 64.
    wedge.moveTo(s.width() / 2 - 7, 7);
    wedge.lineTo(s.width() / 2 + 7, 7);
    wedge.lineTo(s.width() / 2 + 1, s.height() - 7);
    wedge.lineTo(s.width() / 2 - 1, s.height() - 7);
    wedge.closeSubpath();
    QLinearGradient w(0, 7, 0, s.height() - 7);
    w.setColorAt(0, withAlpha(pal::blue, 55));
    w.setColorAt(1, withAlpha(pal::blue, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(w);
    p.drawPath(wedge);
}

// Changes only down the picture, so stretching it across leaves its look unchanged.
void transportStrip(QPainter& p, QSizeF s) {
    QLinearGradient g(0, 0, 0, s.height());
    g.setColorAt(0, QColor(0xfb, 0xfd, 0xff));
    g.setColorAt(1, QColor(0xde, 0xea, 0xf8));
    p.fillRect(QRectF(QPointF(0, 0), s), g);
    p.fillRect(QRectF(0, 0, s.width(), 1), QColor(0xb4, 0xc8, 0xe2));
    p.fillRect(QRectF(0, 1, s.width(), 1), Qt::white);
}

// Scroll bar pieces: the caps and bodies line up column for column, so a
// stretched body meets its caps without a seam.
QLinearGradient across(const QColor& c) {
    // The gradient spans a fixed 13 pixels across. Every scroll piece uses this same x range, so
    // the shading lines up between pieces.
    QLinearGradient g(0, 0, 13, 0);
    g.setColorAt(0, c.darker(108));
    g.setColorAt(0.45, c.lighter(106));
    g.setColorAt(1, c.darker(104));
    return g;
}

const QColor kTrack(0xd0, 0xd8, 0xe3);
// Only left and width are read: the track covers columns 3 to 10.
const QRectF kTrackColumn(3, 0, 7, 0);
const QColor kThumb = pal::selection;

void trackPiece(QPainter& p, QSizeF s, int end) {
    QRectF r(kTrackColumn.left(), 0, kTrackColumn.width(), s.height());
    const qreal radius = 3.5;
    // The top cap starts 1.5 down and runs radius+2 past the bottom edge, so only its upper
    // rounded end shows. For 13x9 it spans y 1.5 to 14.5 and is cut off at 9. The bottom cap is
    // the mirror of this.
    if (end < 0)
        r.adjust(0, 1.5, 0, radius + 2);
    else if (end > 0)
        r.adjust(0, -radius - 2, 0, -1.5);
    p.setPen(Qt::NoPen);
    p.setBrush(across(kTrack));
    if (end == 0)
        p.drawRect(r);
    else
        p.drawRoundedRect(r, radius, radius);
}

void thumbPiece(QPainter& p, QSizeF s, int end) {
    // The thumb covers columns 2 to 11, one column wider than the track on each side.
    QRectF r(2, 0, 9, s.height());
    const qreal radius = 3;
    if (end < 0)
        r.adjust(0, 0, 0, radius + 2);
    else if (end > 0)
        r.adjust(0, -radius - 2, 0, 0);
    p.setBrush(across(kThumb));
    if (end == 0) {
        p.setPen(Qt::NoPen);
        p.drawRect(r);
        // The body has no pen, so its side borders are filled one pixel wide in columns 2 and 10,
        // the same columns the caps' outline covers.
        p.fillRect(QRectF(2, 0, 1, s.height()), kThumb.darker(125));
        p.fillRect(QRectF(10, 0, 1, s.height()), kThumb.darker(125));
    } else {
        p.setPen(QPen(kThumb.darker(125), 1));
        // The half-pixel inset puts the 1-pixel outline on whole columns 2 and 10.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
}

} // namespace

void addPlayerArt(Registry& r) {
    r["il2_8"] = [](QPainter& p, QSizeF) { play(p); };
    r["il2_9"] = [](QPainter& p, QSizeF) { pause(p); };
    r["il2_14"] = [](QPainter& p, QSizeF) { soundOn(p); };
    r["il2_15"] = [](QPainter& p, QSizeF) { muted(p); };
    r["btnPre"] = [](QPainter& p, QSizeF) { skip(p, false); };
    r["btnNext"] = [](QPainter& p, QSizeF) { skip(p, true); };
    r["sbtnFullScreen"] = [](QPainter& p, QSizeF) { fullScreen(p); };
    // Plain functions with the Draw signature go in directly. These three use the size they are
    // given.
    r["btnExitFullScreen"] = exitFullScreen;
    r["imgSearch"] = [](QPainter& p, QSizeF) { magnifier(p); };
    r["imgVolume"] = volumePanel;
    r["pnlPlayFlvBg"] = transportStrip;
    r["imgScrollTop"] = [](QPainter& p, QSizeF s) { trackPiece(p, s, -1); };
    r["imgScrollMiddle"] = [](QPainter& p, QSizeF s) { trackPiece(p, s, 0); };
    r["imgScrollBottom"] = [](QPainter& p, QSizeF s) { trackPiece(p, s, 1); };
    r["imgScrollTop2"] = [](QPainter& p, QSizeF s) { thumbPiece(p, s, -1); };
    r["imgScrollMiddle2"] = [](QPainter& p, QSizeF s) { thumbPiece(p, s, 0); };
    r["imgScrollBottom2"] = [](QPainter& p, QSizeF s) { thumbPiece(p, s, 1); };
}

} // namespace kavimo::artgen
