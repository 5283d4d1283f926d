#pragma once

#include <QFrame>
#include <memory>

class QLabel;
class QLineEdit;

namespace kavimo::catalog {
class CatalogHost;
class CatalogModel;
class CatalogNavigator;
class CatalogSearch;
class TreeScrollBar;
} // namespace kavimo::catalog

namespace kavimo {

class CatalogTreeView;
class TreeScrollPanel;

// The player page's left column: the search panel with the key box `edtkey`
// and the magnifier `imgSearch`, and below it `pnlFuncTree` with the catalog
// tree `tv1` and its own scroll bar `pnlScroll` over the tree's right edge.
// The window runs tv1Click when tv1Clicked arrives; the search, the scroll
// bar and the tree's look are handled here.
class TreeColumn : public QFrame {
    Q_OBJECT
public:
    static constexpr int Width = 211;
    static constexpr int SearchPanelHeight = 25;

    TreeColumn(catalog::CatalogModel& model, catalog::CatalogNavigator& navigator,
               catalog::CatalogHost& host, QWidget* parent = nullptr);
    ~TreeColumn() override;

    catalog::CatalogSearch& search() { return *m_search; }
    catalog::TreeScrollBar& scrollBar() { return *m_bar; }

    // Recomputes the thumb from the tree's rows (mouse-up over the tree, a
    // size change, a scroll by wheel or keys).
    void syncTreeScrollBar();
    // Searches with the key box's text.
    void imgSearchClick();

    QFrame* pnlSearch;
    QLineEdit* edtkey;
    QLabel* imgSearch;
    QFrame* pnlFuncTree;
    CatalogTreeView* tv1;
    TreeScrollPanel* pnlScroll;

signals:
    // A mouse click selected a tree node; the window runs tv1Click.
    void tv1Clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeScrollBar();

    catalog::CatalogModel& m_model;
    std::unique_ptr<catalog::CatalogSearch> m_search;
    std::unique_ptr<catalog::TreeScrollBar> m_bar;
};

} // namespace kavimo
