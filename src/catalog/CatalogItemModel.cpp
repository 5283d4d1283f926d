/*
 * Presents a CatalogModel to Qt views as a one-column tree in which each index carries its node's
 * absolute index as the internal id. Child lists are built from firstChild and nextSibling only
 * when a view asks about a parent. They are cached per parent in m_children, and finishChange
 * drops the whole cache after every structural change. Catalog notifications come in pairs: the
 * about-to call opens a row insertion, a removal or a reset and records it in m_pending, and the
 * matching done call closes whichever one was opened.
 */
#include "catalog/CatalogItemModel.h"

#include "catalog/CatalogModel.h"

#include <algorithm>

namespace kavimo::catalog {

CatalogItemModel::CatalogItemModel(CatalogModel& catalog, QObject* parent)
    : QAbstractItemModel(parent), m_catalog(catalog) {
    // This model stays registered for its whole lifetime, and the destructor unregisters it, so
    // the catalog must still exist when this model is destroyed.
    m_catalog.addListener(this);
}

CatalogItemModel::~CatalogItemModel() { m_catalog.removeListener(this); }

// Each step jumps from a child over its whole subtree, so the list comes out in rising absolute
// index. For example, children at 4 (size 5) and 9 give the list {4, 9}.
const std::vector<int>& CatalogItemModel::children(int parent) const {
    auto it = m_children.find(parent);
    if (it == m_children.end()) {
        std::vector<int> list;
        const int first = parent == NoNode ? m_catalog.firstTopLevel() : m_catalog.firstChild(parent);
        for (int n = first; n != NoNode; n = m_catalog.nextSibling(n))
            list.push_back(n);
        it = m_children.emplace(parent, std::move(list)).first;
    }
    return it->second;
}

int CatalogItemModel::rowOf(int node) const {
    const std::vector<int>& siblings = children(m_catalog.parent(node));
    // lower_bound works because child lists are ascending: with siblings {4, 9}, node 9 is row 1.
    return int(std::lower_bound(siblings.begin(), siblings.end(), node) - siblings.begin());
}

int CatalogItemModel::nodeOf(const QModelIndex& index) const {
    // The root's invalid index maps to NoNode, which is also the cache key of the top-level list.
    return index.isValid() ? int(index.internalId()) : NoNode;
}

QModelIndex CatalogItemModel::indexOfNode(int node) const {
    if (!m_catalog.contains(node))
        return {};
    return createIndex(rowOf(node), 0, quintptr(node));
}

QModelIndex CatalogItemModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    const std::vector<int>& list = children(nodeOf(parent));
    if (std::size_t(row) >= list.size())
        return {};
    return createIndex(row, 0, quintptr(list[std::size_t(row)]));
}

QModelIndex CatalogItemModel::parent(const QModelIndex& child) const {
    const int node = nodeOf(child);
    // An index whose node number is no longer in the catalog reports no parent.
    if (node == NoNode || !m_catalog.contains(node))
        return {};
    return indexOfNode(m_catalog.parent(node));
}

int CatalogItemModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    const int node = nodeOf(parent);
    // A childless node answers 0 without building and caching an empty list.
    if (node != NoNode && !m_catalog.hasChildren(node))
        return 0;
    return int(children(node).size());
}

int CatalogItemModel::columnCount(const QModelIndex&) const { return 1; }

bool CatalogItemModel::hasChildren(const QModelIndex& parent) const {
    const int node = nodeOf(parent);
    return node == NoNode ? !m_catalog.isEmpty() : m_catalog.hasChildren(node);
}

QVariant CatalogItemModel::data(const QModelIndex& index, int role) const {
    const int node = nodeOf(index);
    if (node == NoNode || !m_catalog.contains(node))
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return m_catalog.caption(node);
    case ImageIndexRole:
        return m_catalog.imageIndex(node);
    case SelectedImageIndexRole:
        return m_catalog.selectedIndex(node);
    case AbsoluteIndexRole:
        return node;
    case TypeRole:
        return m_catalog.type(node);
    case ExpandedRole:
        return m_catalog.isExpanded(node);
    default:
        return {};
    }
}

Qt::ItemFlags CatalogItemModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // This flag is worked out on every call, so it follows appends and removals under the node.
    if (!m_catalog.hasChildren(nodeOf(index)))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QHash<int, QByteArray> CatalogItemModel::roleNames() const {
    QHash<int, QByteArray> names = QAbstractItemModel::roleNames();
    names.insert(ImageIndexRole, "imageIndex");
    names.insert(SelectedImageIndexRole, "selectedIndex");
    names.insert(AbsoluteIndexRole, "absoluteIndex");
    names.insert(TypeRole, "type");
    names.insert(ExpandedRole, "expanded");
    return names;
}

void CatalogItemModel::catalogAboutToReset() {
    beginResetModel();
    m_pending = Pending::Reset;
}

void CatalogItemModel::catalogReset() { finishChange(); }

void CatalogItemModel::finishChange() {
    // The cache is dropped before the end call, so views that query again inside it rebuild their
    // lists from the changed catalog.
    m_children.clear();
    const Pending pending = m_pending;
    m_pending = Pending::None;
    if (pending == Pending::Reset)
        endResetModel();
    else if (pending == Pending::Rows && m_inserting)
        endInsertRows();
    else if (pending == Pending::Rows)
        endRemoveRows();
}

// Indexes name nodes by absolute index, so only a change at the end of the
// tree leaves the other indexes valid; anything else resets the view.
void CatalogItemModel::nodesAboutToBeAppended(int parent, int first, int count) {
    // first equals the old count only when the nodes go at the very end of the node array, that
    // is, when parent's subtree ends the tree, so no existing index moves. For example, with 10
    // nodes and 2 appended under the last top-level node, first is 10 and the rows run from its
    // old child count upward.
    if (first == m_catalog.count()) {
        const int row = parent == NoNode ? int(children(NoNode).size()) : rowCount(indexOfNode(parent));
        beginInsertRows(indexOfNode(parent), row, row + count - 1);
        m_pending = Pending::Rows;
        m_inserting = true;
    } else {
        beginResetModel();
        m_pending = Pending::Reset;
    }
}

void CatalogItemModel::nodesAppended(int, int, int) { finishChange(); }

void CatalogItemModel::nodeAboutToBeRemoved(int node, int size) {
    // A subtree that ends the array is the last child of its parent, so removing it renumbers
    // nothing else. For example, with 10 nodes, node 7 of size 3 goes as one row.
    if (node + size == m_catalog.count()) {
        const int row = rowOf(node);
        beginRemoveRows(indexOfNode(m_catalog.parent(node)), row, row);
        m_pending = Pending::Rows;
        m_inserting = false;
    } else {
        beginResetModel();
        m_pending = Pending::Reset;
    }
}

void CatalogItemModel::nodeRemoved(int, int) { finishChange(); }

void CatalogItemModel::imageChanged(int node) {
    const QModelIndex i = indexOfNode(node);
    emit dataChanged(i, i, {ImageIndexRole, SelectedImageIndexRole});
}

void CatalogItemModel::expandedChanged(int node, bool expanded) {
    const QModelIndex i = indexOfNode(node);
    emit dataChanged(i, i, {ExpandedRole});
    emit nodeExpandedChanged(i, expanded);
}

void CatalogItemModel::selectionChanged(int node) { emit nodeSelected(indexOfNode(node)); }

void CatalogItemModel::scrollRequested(int node) { emit scrollToRequested(indexOfNode(node)); }

void CatalogItemModel::topRowChanged(int node) { emit topRowRequested(indexOfNode(node)); }

} // namespace kavimo::catalog
