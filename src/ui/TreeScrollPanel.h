#pragma once

#include <QFrame>

class QLabel;

namespace kavimo::catalog {
class TreeScrollBar;
} // namespace kavimo::catalog

namespace kavimo {

// `pnlScroll`: the tree's own scroll bar, six stretched pictures over the
// tree's right edge. It shows what a TreeScrollBar computed and passes the
// thumb body's mouse to it.
class TreeScrollPanel : public QFrame {
    Q_OBJECT
public:
    TreeScrollPanel(catalog::TreeScrollBar& bar, QWidget* parent = nullptr);

    // Track and thumb images placed as the bar says; shown or hidden with it.
    void showBar();

    QLabel* imgScrollTop;
    QLabel* imgScrollMiddle;
    QLabel* imgScrollBottom;
    QLabel* imgScrollTop2;
    QLabel* imgScrollMiddle2;
    QLabel* imgScrollBottom2;

signals:
    // The thumb drag made node the top row.
    void topRowDragged(int node);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void imgScrollMiddle2MouseDown(int y);
    void imgScrollMiddle2MouseMove(int y);
    void imgScrollMiddle2MouseUp();
    void placeThumb();

    catalog::TreeScrollBar& m_bar;
};

} // namespace kavimo
