#pragma once

#include <QTreeView>
#include <memory>

namespace kavimo::catalog {
class CatalogModel;
class CatalogItemModel;
} // namespace kavimo::catalog

namespace kavimo {

// The catalog tree `tv1`: shows the catalog model lazily and acts only on
// mouse clicks (moving with the keyboard neither opens nor plays).
class CatalogTreeView : public QTreeView {
    Q_OBJECT
public:
    CatalogTreeView(catalog::CatalogModel& catalog, QWidget* parent = nullptr);
    ~CatalogTreeView() override;

signals:
    // A node was clicked with the mouse and is now the selected node.
    void nodeClicked(int node);

private:
    catalog::CatalogModel& m_catalog;
    std::unique_ptr<catalog::CatalogItemModel> m_model;
    std::unique_ptr<QAbstractItemModel> m_look;
    bool m_syncing = false;
};

} // namespace kavimo
