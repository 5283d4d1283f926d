#pragma once

#include <QTreeView>
#include <memory>

namespace kavimo::catalog {
class CatalogModel;
class CatalogItemModel;
} // namespace kavimo::catalog

namespace kavimo {

// The catalog tree `tv1`: shows the catalog model lazily, flat, with 24-pixel
// rows, the tree images and a whole-row light blue selection, without expand
// buttons, lines or system scroll bars. The catalog keeps the open folders,
// the selection and the top row; the view follows it. Only a mouse click
// acts (moving with the keyboard selects without opening or playing), and
// the user opens folders only through that click.
class CatalogTreeView : public QTreeView {
    Q_OBJECT
public:
    static constexpr int RowHeight = 24;
    static constexpr int Indent = 15;

    CatalogTreeView(catalog::CatalogModel& catalog, QWidget* parent = nullptr);
    ~CatalogTreeView() override;

    catalog::CatalogItemModel& itemModel() { return *m_model; }
    // The catalog node of a view index, NoNode for none.
    int nodeAt(const QModelIndex& index) const;
    QModelIndex indexOfNode(int node) const;
    // The first row shown, NoNode for an empty tree.
    int topNode() const;

signals:
    // A node was clicked with the left mouse button and is now the selected
    // node: the window runs tv1Click.
    void nodeClicked(int node);
    // The view opened or closed a node by itself (tv1Expanded, tv1Collapsed).
    void nodeExpanded(int node);
    void nodeCollapsed(int node);
    // Any mouse button released over the tree (tv1MouseUp).
    void mouseUp();
    // The first row shown changed (wheel, keys, a drag of our scroll bar).
    void topRowChanged();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void drawBranches(QPainter* painter, const QRect& rect,
                      const QModelIndex& index) const override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option,
                 const QModelIndex& index) const override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void followTopRow(const QModelIndex& index);

    catalog::CatalogModel& m_catalog;
    std::unique_ptr<catalog::CatalogItemModel> m_model;
    bool m_syncing = false;
    bool m_afterDoubleClick = false;
};

} // namespace kavimo
