#pragma once

#include "catalog/CatalogListener.h"

#include <QAbstractItemModel>

#include <unordered_map>
#include <vector>

namespace kavimo::catalog {

class CatalogModel;

// A Qt item model over a CatalogModel, for a tree view. It holds no copy of
// the tree: rows are read from the catalog on demand, and only the child
// lists of parents the view has asked about are cached. Changes at the end of
// the tree (the search branch) arrive as row insertions and removals; any
// other change as a reset. The tree-control state the catalog keeps
// (expanded, selected, scroll requests) is passed on as signals.
class CatalogItemModel : public QAbstractItemModel, private CatalogListener {
    Q_OBJECT
public:
    enum Role {
        ImageIndexRole = Qt::UserRole + 1,
        SelectedImageIndexRole,
        AbsoluteIndexRole,
        TypeRole,
        ExpandedRole,
    };

    explicit CatalogItemModel(CatalogModel& catalog, QObject* parent = nullptr);
    ~CatalogItemModel() override;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QHash<int, QByteArray> roleNames() const override;

    QModelIndex indexOfNode(int node) const;
    int nodeOf(const QModelIndex& index) const; // NoNode for the root

signals:
    void nodeExpandedChanged(const QModelIndex& index, bool expanded);
    void nodeSelected(const QModelIndex& index);
    void scrollToRequested(const QModelIndex& index);
    void topRowRequested(const QModelIndex& index);

private:
    void catalogAboutToReset() override;
    void catalogReset() override;
    void nodesAboutToBeAppended(int parent, int first, int count) override;
    void nodesAppended(int parent, int first, int count) override;
    void nodeAboutToBeRemoved(int node, int size) override;
    void nodeRemoved(int node, int size) override;
    void imageChanged(int node) override;
    void expandedChanged(int node, bool expanded) override;
    void selectionChanged(int node) override;
    void scrollRequested(int node) override;
    void topRowChanged(int node) override;

    const std::vector<int>& children(int parent) const;
    int rowOf(int node) const;
    void finishChange();

    enum class Pending { None, Rows, Reset };
    CatalogModel& m_catalog;
    mutable std::unordered_map<int, std::vector<int>> m_children;
    Pending m_pending = Pending::None;
    bool m_inserting = false;
};

} // namespace kavimo::catalog
