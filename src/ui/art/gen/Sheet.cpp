// The contact sheet: every picture at four times its size on a checkerboard
// (so transparency shows), then the pictures assembled as the window uses
// them, at twice the size.
#include "Catalog.h"

#include <QFont>
#include <QPainter>

namespace kavimo::artgen {
namespace {

// kZoom multiplies each picture's sides on the sheet, kSheetWidth is the fixed sheet width in
// pixels, kGap separates cells, rows and the mock-up, and kLabel is the band reserved under each
// enlarged picture for its name and size.
constexpr int kZoom = 4, kSheetWidth = 1760, kGap = 16, kLabel = 18;

// Squares are counted from r's own top-left corner, so every cell starts with the same grey. For
// example, the square at offset (8, 0) gives 1 % 2 = 1 and takes the darker grey.
void checkerboard(QPainter& p, const QRect& r) {
    p.save();
    // The last row and column of 8-pixel squares can run up to 7 pixels past r, and the clip keeps
    // them inside it. The save and restore pair drops the clip again so later drawing is not cut.
    p.setClipRect(r);
    for (int y = r.top(); y < r.bottom(); y += 8)
        for (int x = r.left(); x < r.right(); x += 8)
            p.fillRect(x, y, 8, 8,
                       ((x - r.left()) / 8 + (y - r.top()) / 8) % 2 ? 0xdddddd : 0xf4f4f4);
    p.restore();
}

// Returns a null image when the name is not in the catalog; render also returns one when no
// drawing is registered. Drawing a null image paints nothing, so a missing picture leaves a gap in
// the mock-up.
QImage pic(const Registry& d, const QString& name) {
    for (const Entry& e : entries())
        if (e.name == name)
            return render(d, e);
    return {};
}

// Used both for the sheet's labels (13 px) and for the mock-up's captions (12 px).
QFont labelFont(int px) {
    QFont f(QStringLiteral("WenQuanYi Zen Hei"));
    f.setPixelSize(px);
    return f;
}

// The top bar, the catalog column, the transport bar and the status strip,
// laid out at the window's designed positions.
QImage mockWindow(const Registry& d) {
    const int width = 823;
    // The height is the 84-pixel top bar, 190 for the player and transport bar (140 + 50), and the
    // 27-pixel status strip: 301 in all.
    QImage img(width, 84 + 190 + 27, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(237, 238, 238));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawImage(0, 0, pic(d, "imgTl"));
    // The top edge is three pieces: a corner at each end and the middle picture stretched over the
    // width - 10 = 813 pixels between them, 84 high.
    p.drawImage(QRect(5, 0, width - 10, 84), pic(d, "imgTc"));
    p.drawImage(width - 5, 0, pic(d, "imgTr"));
    p.drawImage(10, 12, pic(d, "logo"));
    // Buttons and captions are matched by index, and the loop runs to 9, so both arrays must stay
    // nine long and in the same order.
    const char* names[] = {"sbtnMain",    "sbtnMusic",     "sbtnSpell", "sbtnWord", "stbnNumber",
                           "sbtnEnglish", "sbtnknowledge", "sbtnTools", "sbtnMore"};
    const char* captions[] = {"首页",     "听儿歌",   "学拼音", "识汉字",  "学数学",
                              "幼儿英语", "育儿知识", "工具箱", "更多资源"};
    p.setFont(labelFont(12));
    for (int i = 0; i < 9; ++i) {
        // Each button has a 64-pixel column starting at x = 210, with the sticker 12 pixels in and
        // the caption centred below it. For example, i = 3 gives left = 402 and the sticker at x =
        // 414.
        const int left = 210 + 64 * i;
        // Only the second button uses its _hover picture, so the mock-up shows both looks in
        // place.
        const QString name = QString::fromLatin1(names[i]) + (i == 1 ? "_hover" : "");
        p.drawImage(left + 12, 22, pic(d, name));
        p.setPen(pal::ink);
        p.drawText(QRect(left, 20 + 40, 60, 16), Qt::AlignCenter, QString::fromUtf8(captions[i]));
    }
    p.drawImage(236, 75, pic(d, "imgCurPos"));
    // The window buttons sit side by side from x = 676, each placed after the previous one by that
    // picture's own width, so their widths need no table.
    int x = 676;
    for (const char* b : {"limgMenu1", "limgMin2", "limgMax3", "limgClose2"}) {
        const QImage w = pic(d, b);
        p.drawImage(x, 0, w);
        x += w.width();
    }

    // Catalog column with search and scroll bar.
    const int top = 84;
    p.fillRect(QRect(5, top + 4, 175, 18), Qt::white);
    p.setPen(QColor(150, 150, 150));
    p.drawText(QRect(9, top + 4, 170, 18), Qt::AlignVCenter, QString::fromUtf8("输入关键字"));
    p.drawImage(181, top + 3, pic(d, "imgSearch"));
    // Each row pairs a tree icon number, drawn as picture "tree" + number, with its text. The
    // numbers are not in row order, so each row names its icon.
    const std::pair<int, const char*> rows[] = {{0, "儿歌"},   {1, "动画儿歌"}, {3, "小星星"},
                                                {6, "拔萝卜"}, {4, "两只老虎"}, {5, "歌词"},
                                                {7, "网页"}};
    for (int i = 0; i < 7; ++i) {
        // Rows are 24 pixels high and start 26 below the top bar. The third row gets the selection
        // fill, and every row from the third on is indented 15 pixels.
        const int y = top + 26 + i * 24;
        if (i == 2)
            p.fillRect(QRect(0, y, 196, 24), QColor(136, 179, 221));
        const int indent = i >= 2 ? 15 : 0;
        p.drawImage(6 + indent, y + 4, pic(d, QStringLiteral("tree%1").arg(rows[i].first)));
        p.setPen(QColor(68, 68, 68));
        p.drawText(QRect(26 + indent, y, 160, 24), Qt::AlignVCenter,
                   QString::fromUtf8(rows[i].second));
    }
    const int sx = 198, sTop = top + 26, sHeight = 160;
    p.drawImage(sx, sTop, pic(d, "imgScrollTop"));
    // The track is 160 high at x = 198, with 9-pixel end caps and the middle stretched over the
    // 142 pixels between them.
    p.drawImage(QRect(sx, sTop + 9, 13, sHeight - 18), pic(d, "imgScrollMiddle"));
    p.drawImage(sx, sTop + sHeight - 9, pic(d, "imgScrollBottom"));
    // The thumb starts 30 below the track's top and is 50 high: 3-pixel caps around a 44-pixel
    // middle.
    const int tTop = sTop + 30, tHeight = 50;
    p.drawImage(sx, tTop, pic(d, "imgScrollTop2"));
    p.drawImage(QRect(sx, tTop + 3, 13, tHeight - 6), pic(d, "imgScrollMiddle2"));
    p.drawImage(sx, tTop + tHeight - 3, pic(d, "imgScrollBottom2"));

    // Player area and transport bar.
    p.fillRect(QRect(216, top, width - 216, 140), QColor(30, 30, 40));
    p.drawImage(width - 40, top + 8, pic(d, "btnExitFullScreen"));
    p.drawImage(width - 40, top + 60, pic(d, "imgVolume"));
    const int barTop = top + 140;
    p.drawImage(QRect(216, barTop, width - 216, 50), pic(d, "pnlPlayFlvBg"));
    // Transport buttons run from x = 226. Each is centred on the bar's middle line (barTop + 25)
    // and followed by a 10-pixel gap. For example, a 20-high picture is drawn at barTop + 15.
    x = 226;
    for (const char* b :
         {"btnPre", "il2_8", "il2_9", "btnNext", "playmode0", "playmode1", "playmode2", "playmode3",
          "il2_14", "il2_15", "sbtnFullScreen", "il2_0", "il2_1"}) {
        const QImage g = pic(d, b);
        p.drawImage(x, barTop + 25 - g.height() / 2, g);
        x += g.width() + 10;
    }

    // The strip takes the last 27 rows, starting at y = 274, right under the transport bar.
    const int st = img.height() - 27;
    p.drawImage(0, st, pic(d, "imgBottomLeft"));
    p.drawImage(QRect(5, st, width - 10, 27), pic(d, "imgBottom"));
    p.drawImage(width - 5, st, pic(d, "imgBottomRight"));
    p.setPen(pal::ink);
    p.drawText(QRect(12, st, 300, 27), Qt::AlignVCenter,
               QString::fromUtf8("版本 2.0   设置   QQ在线"));
    // Painting is ended before the image is returned, so no painter is still active on it.
    p.end();
    return img;
}

} // namespace

// Works in two passes because a QImage's size is fixed when it is made: the first loop only places
// the cells and finds the rows' total height, and the second paints them.
QImage contactSheet(const Registry& d) {
    // Lay the enlarged pictures out in rows first to learn the height.
    struct Cell {
        QImage img;
        QString label;
        QPoint at;
    };
    std::vector<Cell> cells;
    int x = kGap, y = kGap, rowHeight = 0;
    for (const Entry& e : entries()) {
        const QImage img = render(d, e);
        const QSize big = e.size * kZoom;
        // A cell is at least 120 wide so its label fits under small pictures. For example, a
        // 10-pixel-wide picture enlarged to 40 still takes 120.
        const int cellWidth = std::max(big.width(), 120);
        // Starts a new row when this cell would pass the right margin, resetting the row height
        // for the next row.
        if (x + cellWidth > kSheetWidth - kGap) {
            x = kGap;
            y += rowHeight + kGap;
            rowHeight = 0;
        }
        cells.push_back(
            {img, QStringLiteral("%1 %2x%3").arg(e.name).arg(e.size.width()).arg(e.size.height()),
             QPoint(x, y)});
        x += cellWidth + kGap;
        // A row is as tall as its tallest enlarged picture plus the label band.
        rowHeight = std::max(rowHeight, big.height() + kLabel);
    }
    const QImage mock = mockWindow(d);
    // y + rowHeight is the bottom of the last row, and the mock-up starts two gaps below it.
    const int mockTop = y + rowHeight + 2 * kGap;
    QImage sheet(kSheetWidth, mockTop + mock.height() * 2 + kGap,
                 QImage::Format_ARGB32_Premultiplied);
    sheet.fill(Qt::white);
    QPainter p(&sheet);
    p.setFont(labelFont(13));
    for (const Cell& c : cells) {
        // Uses the rendered image's size. A null render gives an empty rectangle, so only the
        // label shows for that entry.
        const QRect r(c.at, c.img.size() * kZoom);
        checkerboard(p, r);
        p.drawImage(r, c.img); // nearest-neighbour: every pixel shows
        p.setPen(Qt::black);
        // The label goes 2 pixels under the picture, inside the kLabel band that was reserved
        // during layout.
        p.drawText(QRect(c.at.x(), r.bottom() + 2, 300, kLabel), Qt::AlignLeft | Qt::AlignTop,
                   c.label);
    }
    // The mock-up is drawn at twice its size, filling the height reserved for it above.
    p.drawImage(QRect(0, mockTop, mock.width() * 2, mock.height() * 2), mock);
    p.end();
    return sheet;
}

} // namespace kavimo::artgen
