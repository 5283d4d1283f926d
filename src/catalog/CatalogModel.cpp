/*
 * Holds the catalog tree as one vector of nodes in depth-first order, where each node stores its
 * parent index, level and subtree size. A node's subtree is therefore the range [node, node +
 * size), and its next sibling, if any, sits right after that range. The type, id and caption texts
 * of all nodes lie back to back in one UTF-8 buffer that nodes address by offset and lengths.
 * ContentItems live in a slot table in which slot 0 means none. Each insertion or removal
 * renumbers the stored indexes after it and is wrapped in before and after notifications to the
 * listeners.
 */
#include "catalog/CatalogModel.h"

#include "catalog/CatalogListener.h"
#include "catalog/ItemType.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kavimo::catalog {

// Slot 0 is made up front and never handed out, so a node whose slot is 0 has no item yet.
CatalogModel::CatalogModel() : m_slots(1) {}
CatalogModel::~CatalogModel() = default;

void CatalogModel::addListener(CatalogListener* listener) { m_listeners.push_back(listener); }

void CatalogModel::removeListener(CatalogListener* listener) {
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), listener),
                      m_listeners.end());
}

int CatalogModel::parent(int node) const {
    const std::uint32_t p = m_nodes[node].parent;
    return p == None ? NoNode : int(p);
}

int CatalogModel::nextSibling(int node) const {
    // Skipping the node's subtree lands on the next node in depth-first order. That node is a
    // sibling only if it has the same parent; otherwise it belongs further up the tree.
    const std::uint32_t after = std::uint32_t(node) + m_nodes[node].size;
    if (after < m_nodes.size() && m_nodes[after].parent == m_nodes[node].parent)
        return int(after);
    return NoNode;
}

int CatalogModel::lastTopLevel() const {
    int last = firstTopLevel();
    for (int n = last; n != NoNode; n = nextSibling(n))
        last = n;
    return last;
}

int CatalogModel::childCount(int node) const {
    int n = node == NoNode ? firstTopLevel() : firstChild(node);
    int children = 0;
    for (; n != NoNode; n = nextSibling(n))
        ++children;
    return children;
}

std::string_view CatalogModel::typeUtf8(int node) const {
    const Node& n = m_nodes[node];
    // The texts start at n.text in the order type, id, caption.
    return std::string_view(m_text).substr(n.text, n.typeLen);
}

std::string_view CatalogModel::idUtf8(int node) const {
    const Node& n = m_nodes[node];
    return std::string_view(m_text).substr(n.text + n.typeLen, n.idLen);
}

std::string_view CatalogModel::captionUtf8(int node) const {
    const Node& n = m_nodes[node];
    return std::string_view(m_text).substr(n.text + n.typeLen + n.idLen, n.nameLen);
}

static QString toQString(std::string_view s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

QString CatalogModel::caption(int node) const { return toQString(captionUtf8(node)); }
QString CatalogModel::type(int node) const { return toQString(typeUtf8(node)); }
bool CatalogModel::isFolder(int node) const { return ItemType::isFolder(typeUtf8(node)); }

std::uint32_t CatalogModel::newSlot(ContentItemPtr item, std::uint32_t source) {
    std::uint32_t slot;
    if (!m_freeSlots.empty()) {
        slot = m_freeSlots.back();
        m_freeSlots.pop_back();
    } else {
        slot = std::uint32_t(m_slots.size());
        m_slots.emplace_back();
    }
    m_slots[slot] = Slot{std::move(item), source};
    return slot;
}

ContentItemPtr CatalogModel::item(int node) {
    const Node& n = m_nodes[node];
    if (n.slot != 0) {
        const std::uint32_t slot = n.slot;
        // A link slot with no item yet borrows its source node's item, making that item first if
        // needed. m_slots is indexed again after the call because making the item can reallocate
        // the table.
        if (!m_slots[slot].item && m_slots[slot].source != None) {
            ContentItemPtr shared = item(int(m_slots[slot].source)); // may grow m_slots
            m_slots[slot].item = std::move(shared);
        }
        return m_slots[slot].item;
    }
    // A node without a slot gets an item made from its stored texts on the first request. The item
    // is kept in a new slot so that later calls share it.
    auto made = std::make_shared<ContentItem>();
    made->type = type(node);
    made->id = toQString(idUtf8(node));
    made->name = caption(node);
    // The loader put the node under the node whose id is the entry's pid.
    if (n.parent != None)
        made->parentId = toQString(idUtf8(int(n.parent)));
    m_nodes[node].slot = newSlot(made, None);
    return made;
}

void CatalogModel::setImage(int node, int image) {
    if (m_nodes[node].image == image)
        return;
    m_nodes[node].image = image;
    notify([&](CatalogListener& l) { l.imageChanged(node); });
}

std::uint32_t CatalogModel::storeTexts(std::string_view type, std::string_view id,
                                       std::string_view name) {
    const std::size_t total = type.size() + id.size() + name.size();
    // Offsets are 32-bit, so the check throws before the buffer would pass 4 GiB, and nothing is
    // appended in that case.
    if (m_text.size() + total > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("catalog texts exceed 4 GiB");
    const auto offset = std::uint32_t(m_text.size());
    m_text.append(type).append(id).append(name);
    return offset;
}

// Adds nodes (prepared without parent, level and position) as the last
// children of parent.
void CatalogModel::insertNodes(int parent, std::vector<Node>& nodes) {
    if (m_nodes.size() + nodes.size() >= std::size_t(std::numeric_limits<int>::max()))
        throw std::length_error("catalog tree is full");
    // New nodes go right after the parent's subtree, or at the end for the top level. For example,
    // a parent at 2 with size 4 puts them at 6.
    const auto at = std::uint32_t(parent == NoNode ? m_nodes.size() : parent + m_nodes[parent].size);
    const auto count = int(nodes.size());
    notify([&](CatalogListener& l) { l.nodesAboutToBeAppended(parent, int(at), count); });
    // Only an insertion before existing nodes renumbers anything, and listeners were told
    // beforehand using the old numbering.
    if (at < m_nodes.size())
        shiftIndexes(at, count);
    for (Node& n : nodes) {
        n.parent = parent == NoNode ? None : std::uint32_t(parent);
        n.level = parent == NoNode ? 0 : m_nodes[parent].level + 1;
        n.size = 1;
        n.flags = 0;
    }
    m_nodes.insert(m_nodes.begin() + at, nodes.begin(), nodes.end());
    // Each ancestor's size grows by count so that every [node, node + size) range stays right.
    for (int p = parent; p != NoNode; p = this->parent(p))
        m_nodes[p].size += std::uint32_t(count);
    if (m_topRow == NoNode)
        m_topRow = 0;
    notify([&](CatalogListener& l) { l.nodesAppended(parent, int(at), count); });
}

// Every stored index at or after `from` moves by delta (nodes are about to be
// inserted there, or were removed before it).
void CatalogModel::shiftIndexes(std::uint32_t from, std::int64_t delta) {
    auto shift = [&](std::uint32_t& index) {
        // None is never shifted. For example, inserting 2 nodes at 5 turns a stored 6 into 8 and
        // leaves a stored 4 alone.
        if (index != None && index >= from)
            index = std::uint32_t(index + delta);
    };
    for (Node& n : m_nodes)
        shift(n.parent);
    for (Slot& s : m_slots)
        shift(s.source);
    if (m_selected != NoNode && std::uint32_t(m_selected) >= from)
        m_selected = int(m_selected + delta);
    if (m_topRow != NoNode && std::uint32_t(m_topRow) >= from)
        m_topRow = int(m_topRow + delta);
}

int CatalogModel::appendTopLevel(const QString& caption, const ContentItemPtr& item, int image) {
    return appendChild(NoNode, caption, item, image);
}

int CatalogModel::appendChild(int parent, const QString& caption, const ContentItemPtr& item,
                              int image) {
    std::vector<Node> nodes(1);
    Node& n = nodes.front();
    const QByteArray type = item ? item->type.toUtf8() : QByteArray();
    const QByteArray id = item ? item->id.toUtf8() : QByteArray();
    const QByteArray name = caption.toUtf8();
    // When item is null the node gets empty type and id texts, and item() then returns null for
    // it.
    n.text = storeTexts(type.toStdString(), id.toStdString(), name.toStdString());
    n.typeLen = std::uint32_t(type.size());
    n.idLen = std::uint32_t(id.size());
    n.nameLen = std::uint32_t(name.size());
    n.image = image;
    n.slot = newSlot(item, None);
    insertNodes(parent, nodes);
    // After insertion the new node is the last one in the parent's subtree, hence parent + size -
    // 1.
    return parent == NoNode ? count() - 1 : parent + subtreeSize(parent) - 1;
}

int CatalogModel::appendLinks(int parent, const std::vector<Link>& links) {
    std::vector<Node> nodes(links.size());
    for (std::size_t i = 0; i < links.size(); ++i) {
        // Each link starts as a copy of its source node, sharing its text range, and only the
        // image is its own.
        const Node& source = m_nodes[links[i].source];
        Node& n = nodes[i];
        n = source;
        n.image = links[i].image;
        const ContentItemPtr made = source.slot ? m_slots[source.slot].item : nullptr;
        // The hit reads its caption from the item, which may have been renamed
        // since the catalog node got its caption.
        if (made) {
            const QByteArray name = made->name.toUtf8();
            if (std::string_view(name.constData(), std::size_t(name.size())) !=
                captionUtf8(links[i].source)) {
                // Type and id are copied out first because storeTexts appends to the very buffer
                // these views point into, which can reallocate.
                const std::string type(typeUtf8(links[i].source));
                const std::string id(idUtf8(links[i].source));
                n.text = storeTexts(type, id, name.toStdString());
                n.nameLen = std::uint32_t(name.size());
            }
        }
        // Recording the source index lets item() fetch the source's item later if it does not
        // exist yet, and shiftIndexes keeps that index current.
        n.slot = newSlot(made, std::uint32_t(links[i].source));
    }
    // This is computed before insertion, and it is where the first link lands.
    const int first = parent == NoNode ? count() : parent + subtreeSize(parent);
    insertNodes(parent, nodes);
    return first;
}

void CatalogModel::deleteNode(int node) {
    const std::uint32_t first = std::uint32_t(node);
    const std::uint32_t size = m_nodes[node].size;
    const std::uint32_t end = first + size;
    const int parent = this->parent(node);
    notify([&](CatalogListener& l) { l.nodeAboutToBeRemoved(node, int(size)); });
    // Links into the removed range keep their items: make them now.
    for (std::size_t s = 1; s < m_slots.size(); ++s) {
        // This runs while the source nodes and their texts are still in place. Setting source to
        // None afterwards keeps later shifts from touching the slot.
        const std::uint32_t source = m_slots[s].source;
        if (source != None && source >= first && source < end) {
            ContentItemPtr shared = m_slots[s].item ? m_slots[s].item : item(int(source));
            m_slots[s] = Slot{std::move(shared), None}; // item() may have grown m_slots
        }
    }
    for (std::uint32_t i = first; i < end; ++i) {
        Node& n = m_nodes[i];
        if (n.flags & Expanded)
            --m_expandedCount;
        if (n.slot != 0) {
            m_slots[n.slot] = Slot{};
            m_freeSlots.push_back(n.slot);
        }
    }
    for (int p = parent; p != NoNode; p = this->parent(p))
        m_nodes[p].size -= size;
    if (m_selected != NoNode && std::uint32_t(m_selected) >= first && std::uint32_t(m_selected) < end)
        m_selected = NoNode;
    if (m_topRow != NoNode && std::uint32_t(m_topRow) >= first && std::uint32_t(m_topRow) < end)
        m_topRow = NoNode;
    m_nodes.erase(m_nodes.begin() + first, m_nodes.begin() + end);
    // Stored indexes still use the old numbering, so everything at or after end moves back by
    // size. For example, removing node 7 of size 3 turns a stored 10 into 7.
    shiftIndexes(end, -std::int64_t(size));
    // A folder that lost its last child cannot stay open.
    if (parent != NoNode && !hasChildren(parent) && isExpanded(parent)) {
        m_nodes[parent].flags &= ~Expanded;
        --m_expandedCount;
    }
    // The node that took the removed one's place becomes the top row, or the last node if the
    // subtree ended the tree. For example, 10 nodes minus node 7 of size 3 gives 6.
    if (m_topRow == NoNode && !isEmpty())
        m_topRow = std::min(int(first), count() - 1);
    if (isEmpty()) {
        // With no node left, nothing refers into the text or the slots, so both restart, keeping
        // slot 0.
        m_text.clear();
        m_slots.resize(1);
        m_freeSlots.clear();
    }
    notify([&](CatalogListener& l) { l.nodeRemoved(node, int(size)); });
}

void CatalogModel::clear() {
    notify([](CatalogListener& l) { l.catalogAboutToReset(); });
    // Swapping with fresh containers releases their memory, which clear() on them would keep.
    std::vector<Node>().swap(m_nodes);
    std::string().swap(m_text);
    std::vector<Slot>(1).swap(m_slots);
    std::vector<std::uint32_t>().swap(m_freeSlots);
    m_selected = NoNode;
    m_topRow = NoNode;
    m_expandedCount = 0;
    notify([](CatalogListener& l) { l.catalogReset(); });
}

void CatalogModel::setExpanded(int node, bool expanded) {
    Node& n = m_nodes[node];
    if (expanded == bool(n.flags & Expanded))
        return;
    // A childless node is never opened, which nextDisplayed relies on when it steps from an open
    // node to node + 1.
    if (expanded && !hasChildren(node))
        return;
    if (expanded) {
        n.flags |= Expanded;
        ++m_expandedCount;
    } else {
        n.flags &= ~Expanded;
        --m_expandedCount;
    }
    notify([&](CatalogListener& l) { l.expandedChanged(node, expanded); });
    // Only nodes with children switch between the open and closed folder images.
    if (hasChildren(node))
        setImage(node, expanded ? ItemType::OpenFolderImage : ItemType::ClosedFolderImage);
}

void CatalogModel::collapseAllExcept(int keep) {
    // The open nodes that stay open are keep and those of its ancestors that
    // are open; once every other open node is closed the walk can stop.
    std::size_t staying = 0;
    // Counts the open nodes on keep's chain. If keep and its parent are both open this gives 2,
    // and the scan stops once only 2 open nodes remain.
    for (int a = keep; a != NoNode; a = parent(a))
        staying += isExpanded(a) ? 1 : 0;
    for (int i = 0; i < count() && m_expandedCount > staying; ++i) {
        if (isExpanded(i) && !(keep != NoNode && isAncestorOrSelf(i, keep)))
            setExpanded(i, false);
    }
}

void CatalogModel::select(int node) {
    if (node != NoNode) {
        // Ancestors are opened even when the node is already selected. Selecting NoNode clears the
        // selection.
        for (int a = parent(node); a != NoNode; a = parent(a))
            setExpanded(a, true);
    }
    if (node == m_selected)
        return;
    m_selected = node;
    notify([&](CatalogListener& l) { l.selectionChanged(node); });
}

void CatalogModel::ensureVisible(int node) {
    for (int a = parent(node); a != NoNode; a = parent(a))
        setExpanded(a, true);
    notify([&](CatalogListener& l) { l.scrollRequested(node); });
}

void CatalogModel::setTopRow(int node) {
    if (node == m_topRow)
        return;
    m_topRow = node;
    notify([&](CatalogListener& l) { l.topRowChanged(node); });
}

bool CatalogModel::isDisplayed(int node) const {
    for (int a = parent(node); a != NoNode; a = parent(a)) {
        if (!isExpanded(a))
            return false;
    }
    return true;
}

int CatalogModel::nextDisplayed(int node) const {
    // From an open node the next shown row is its first child; from a closed node it is the node
    // after its subtree. Starting from a shown row, repeated calls walk the rows in view order.
    const std::uint32_t after = isExpanded(node) ? std::uint32_t(node) + 1
                                                 : std::uint32_t(node) + m_nodes[node].size;
    return after < m_nodes.size() ? int(after) : NoNode;
}

} // namespace kavimo::catalog
