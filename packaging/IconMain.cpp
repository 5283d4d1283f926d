// Draws the client's icon (a smiling kite in a blue sky over a green hill) as
// PNG files for the desktop's icon theme: kavimo-icon OUTDIR SIZE...
// writes OUTDIR/SIZE/kavimo.png for each size.
#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

// The picture on a 256 x 256 grid; the painter scales it to each size.
void drawIcon(QPainter& p) {
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(8, 8, 240, 240), 52, 52);
    // Everything up to the restore is clipped to the rounded tile, so the sky, sun, hills, string
    // and tail stop at its corners; the kite drawn after the restore is not clipped.
    p.save();
    p.setClipPath(tile);
    // The gradient runs straight down from the tile's top edge (y 8) to its bottom (y 248), darker
    // blue above.
    QLinearGradient sky(0, 8, 0, 248);
    sky.setColorAt(0, QColor(0x5e, 0xc8, 0xf2));
    sky.setColorAt(1, QColor(0xb9, 0xec, 0xff));
    p.fillRect(QRectF(8, 8, 240, 240), sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xff, 0xd8, 0x4a));
    p.drawEllipse(QPointF(204, 58), 22, 22);

    // The back hill is lighter; the front hill, filled after it, covers its lower part.
    QPainterPath hill(QPointF(8, 214));
    hill.quadTo(80, 168, 150, 196);
    hill.quadTo(210, 214, 248, 184);
    hill.lineTo(248, 248);
    hill.lineTo(8, 248);
    p.fillPath(hill, QColor(0x6c, 0xc2, 0x4a));
    QPainterPath front(QPointF(8, 232));
    front.quadTo(96, 204, 180, 226);
    front.quadTo(220, 236, 248, 222);
    front.lineTo(248, 248);
    front.lineTo(8, 248);
    p.fillPath(front, QColor(0x4f, 0xa8, 0x36));

    // The string down to the hill, and the tail with its bows.
    QPainterPath string(QPointF(120, 150));
    // The string and the tail both start at the kite's bottom corner (120, 150).
    string.cubicTo(132, 180, 98, 196, 70, 222);
    p.strokePath(string, QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    QPainterPath tail(QPointF(120, 150));
    tail.cubicTo(108, 166, 122, 178, 110, 192);
    tail.cubicTo(100, 204, 112, 214, 104, 226);
    p.strokePath(tail, QPen(QColor(0x7a, 0x4a, 0x2a), 3, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xff, 0xd8, 0x4a));
    // Each knot gets two triangles pointing left and right, which together make one bow.
    for (const QPointF knot : {QPointF(113, 170), QPointF(107, 204)}) {
        p.drawPolygon(QPolygonF{knot, knot + QPointF(-13, -8), knot + QPointF(-11, 6)});
        p.drawPolygon(QPolygonF{knot, knot + QPointF(13, -8), knot + QPointF(11, 6)});
    }
    p.restore();

    // The kite, red with two yellow quarters and a face.
    const QPolygonF kite{QPointF(120, 36), QPointF(170, 92), QPointF(120, 150), QPointF(72, 92)};
    // The gradient runs diagonally across the kite's bounding box, from its top left (72, 36) to
    // its bottom right (170, 150).
    QLinearGradient red(72, 36, 170, 150);
    red.setColorAt(0, QColor(0xff, 0x6f, 0x61));
    red.setColorAt(1, QColor(0xe8, 0x39, 0x4a));
    p.setPen(Qt::NoPen);
    p.setBrush(red);
    p.drawPolygon(kite);
    // Alpha 220 lets a little red show through the two yellow quarters, which meet at the kite's
    // centre (120, 92).
    p.setBrush(QColor(0xff, 0xd8, 0x4a, 220));
    p.drawPolygon(QPolygonF{QPointF(120, 36), QPointF(170, 92), QPointF(120, 92)});
    p.drawPolygon(QPolygonF{QPointF(72, 92), QPointF(120, 150), QPointF(120, 92)});
    p.setPen(QPen(QColor(255, 255, 255, 200), 3));
    p.drawLine(QPointF(120, 36), QPointF(120, 150));
    p.drawLine(QPointF(72, 92), QPointF(170, 92));
    // The outline comes last and has no brush, so only a white edge lies over the fills.
    p.setPen(QPen(Qt::white, 5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(kite);

    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2b, 0x2b, 0x2b));
    p.drawEllipse(QPointF(102, 80), 6, 6);
    p.drawEllipse(QPointF(138, 80), 6, 6);
    QPainterPath smile(QPointF(104, 104));
    smile.quadTo(120, 120, 136, 104);
    p.strokePath(smile, QPen(QColor(0x2b, 0x2b, 0x2b), 5, Qt::SolidLine, Qt::RoundCap));
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    // Usage errors exit with 2 and write failures with 1; at least OUTDIR and one size are needed.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: kavimo-icon OUTDIR SIZE...\n");
        return 2;
    }
    for (qsizetype i = 2; i < args.size(); ++i) {
        bool ok = false;
        const int size = args.at(i).toInt(&ok);
        // A bad size stops the run at that argument, and files already written for earlier sizes
        // stay.
        if (!ok || size < 8 || size > 1024) {
            std::fprintf(stderr, "kavimo-icon: not a size: %s\n", qPrintable(args.at(i)));
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // The transparent fill keeps the corners outside the rounded tile transparent in the PNG.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        // This maps the 256 grid onto the image; for size 48 the factor is 0.1875, so the tile's
        // corner radius of 52 becomes 9.75 pixels.
        painter.scale(size / 256.0, size / 256.0);
        drawIcon(painter);
        painter.end();
        // For arguments "out 48" this gives out/48/kavimo.png; mkpath creates any missing parent
        // folders.
        const QString folder = args.at(1) + QLatin1Char('/') + QString::number(size);
        const QString file = folder + QStringLiteral("/kavimo.png");
        if (!QDir().mkpath(folder) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "kavimo-icon: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
