#include "catalog/CatalogBuilder.h"

#include "catalog/CatalogListener.h"
#include "catalog/ItemType.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kavimo::catalog {
namespace {

// Reservations only claim address space; pages count once they are written.
// The smallest entry takes about 30 bytes of XML.
constexpr std::size_t kMinEntryBytes = 28;
constexpr std::size_t kMaxReservedNodes = std::size_t(1) << 24;
constexpr std::size_t kMaxReservedText = std::size_t(1) << 30;
constexpr std::size_t kMaxNodes = std::size_t(std::numeric_limits<int>::max()) - 1;

} // namespace

std::string_view CatalogBuilder::KeyOf::operator()(std::uint32_t node) const {
    const Node& n = builder->m_nodes[node];
    return std::string_view(builder->m_model.m_text).substr(n.text + n.typeLen, n.idLen);
}

CatalogBuilder::CatalogBuilder(CatalogModel& model, std::size_t sizeHint)
    : m_model(model), m_textMark(model.m_text.size()), m_ids(KeyOf{this}) {
    const std::size_t nodes =
        model.m_nodes.size() + std::min(sizeHint / kMinEntryBytes, kMaxReservedNodes);
    m_nodes.reserve(nodes);
    m_firstChild.reserve(nodes);
    m_lastChild.reserve(nodes);
    m_nextSibling.reserve(nodes);
    m_jump.reserve(nodes);
    // UTF-16 and GBK texts can grow by half in UTF-8.
    model.m_text.reserve(model.m_text.size() + std::min(sizeHint / 2 * 3, kMaxReservedText));
    // The nodes already there take part in the parent look-ups like any
    // other; they come in depth-first order, so parents come first.
    for (const Node& n : model.m_nodes)
        addNode(n.parent, n);
}

CatalogBuilder::~CatalogBuilder() {
    if (!m_committed) {
        m_model.m_text.resize(m_textMark);
        m_model.m_text.shrink_to_fit();
    }
}

void CatalogBuilder::addNode(std::uint32_t parent, Node rec) {
    const auto n = std::uint32_t(m_nodes.size());
    rec.parent = parent;
    rec.level = parent == None ? 0 : m_nodes[parent].level + 1;
    m_nodes.push_back(rec);
    m_firstChild.push_back(None);
    m_lastChild.push_back(None);
    m_nextSibling.push_back(None);
    std::uint32_t& first = parent == None ? m_firstTop : m_firstChild[parent];
    std::uint32_t& last = parent == None ? m_lastTop : m_lastChild[parent];
    if (last == None)
        first = n;
    else
        m_nextSibling[last] = n;
    last = n;

    // A top-level node jumps to itself. Below, a node jumps twice as far as
    // its parent's jump when the parent's jump and that jump's jump cover
    // equal distances, otherwise to its parent (skew-binary lengths).
    std::uint32_t jump = n;
    if (parent != None) {
        const std::uint32_t j = m_jump[parent];
        const std::uint32_t jj = m_jump[j];
        jump = m_nodes[parent].level - m_nodes[j].level == m_nodes[j].level - m_nodes[jj].level
                   ? jj
                   : parent;
    }
    m_jump.push_back(jump);

    const bool lastInOrder =
        parent == None || (m_nodes[parent].level < m_rightmost.size() &&
                           m_rightmost[m_nodes[parent].level] == parent);
    if (lastInOrder) {
        m_rightmost.resize(rec.level);
        m_rightmost.push_back(n);
    }

    std::uint32_t& holder = m_ids.slot(KeyOf{this}(n));
    if (holder == None || lastInOrder || before(holder, n))
        holder = n;
}

std::uint32_t CatalogBuilder::ancestorAt(std::uint32_t node, std::uint32_t level) const {
    while (m_nodes[node].level > level)
        node = m_nodes[m_jump[node]].level >= level ? m_jump[node] : m_nodes[node].parent;
    return node;
}

bool CatalogBuilder::before(std::uint32_t a, std::uint32_t b) const {
    const std::uint32_t la = m_nodes[a].level;
    const std::uint32_t lb = m_nodes[b].level;
    if (la > lb) {
        a = ancestorAt(a, lb);
        if (a == b)
            return false; // b is an ancestor of a
    } else if (lb > la) {
        b = ancestorAt(b, la);
        if (a == b)
            return true; // a is an ancestor of b
    }
    // Same level, different nodes: climb to the children of the lowest
    // common ancestor (or to two top-level nodes). Jumps depend on the level
    // alone, so equal jumps mean the common ancestor is at or below them.
    while (m_nodes[a].parent != m_nodes[b].parent) {
        if (m_jump[a] != m_jump[b]) {
            a = m_jump[a];
            b = m_jump[b];
        } else {
            a = m_nodes[a].parent;
            b = m_nodes[b].parent;
        }
    }
    return a < b;
}

CatalogBuilder::Outcome CatalogBuilder::addEntry(std::string_view type, std::string_view id,
                                                 std::string_view pid, std::string_view name) {
    std::uint32_t parent = None;
    if (!pid.empty()) {
        parent = m_ids.find(pid);
        if (parent == None)
            return Outcome::Dropped;
    }
    if (m_nodes.size() >= kMaxNodes)
        return Outcome::Failed;
    Node rec;
    try {
        rec.text = m_model.storeTexts(type, id, name);
    } catch (const std::length_error&) {
        return Outcome::Failed;
    }
    rec.typeLen = std::uint32_t(type.size());
    rec.idLen = std::uint32_t(id.size());
    rec.nameLen = std::uint32_t(name.size());
    rec.image = ItemType::loadedImage(type);
    addNode(parent, rec);
    return Outcome::Placed;
}

void CatalogBuilder::commit() {
    CatalogModel& model = m_model;
    model.notify([](CatalogListener& l) { l.catalogAboutToReset(); });
    m_ids.release();
    std::vector<std::uint32_t>().swap(m_jump);
    std::vector<std::uint32_t>().swap(m_rightmost);

    // Depth-first numbering: order[made] = absolute index.
    std::vector<std::uint32_t>& order = m_lastChild;
    std::uint32_t index = 0;
    for (std::uint32_t cur = m_firstTop; cur != None;) {
        order[cur] = index++;
        if (m_firstChild[cur] != None) {
            cur = m_firstChild[cur];
            continue;
        }
        while (cur != None && m_nextSibling[cur] == None)
            cur = m_nodes[cur].parent;
        if (cur != None)
            cur = m_nextSibling[cur];
    }
    std::vector<std::uint32_t>().swap(m_firstChild);
    std::vector<std::uint32_t>().swap(m_nextSibling);

    // References to nodes that were in the model before (their old index is
    // the order they were made in) follow them.
    auto remap = [&](std::uint32_t& i) {
        if (i != None)
            i = order[i];
    };
    for (Node& n : m_nodes)
        remap(n.parent);
    for (CatalogModel::Slot& s : model.m_slots)
        remap(s.source);
    if (model.m_selected != NoNode)
        model.m_selected = int(order[std::uint32_t(model.m_selected)]);
    if (model.m_topRow != NoNode)
        model.m_topRow = int(order[std::uint32_t(model.m_topRow)]);

    // Move every node to its absolute index, following the cycles of order.
    for (std::uint32_t i = 0; i < m_nodes.size(); ++i) {
        while (order[i] != i) {
            const std::uint32_t j = order[i];
            std::swap(m_nodes[i], m_nodes[j]);
            std::swap(order[i], order[j]);
        }
    }
    std::vector<std::uint32_t>().swap(m_lastChild);

    // Children come after their parent, so sizes add up from the back.
    std::size_t expanded = 0;
    for (Node& n : m_nodes) {
        n.size = 1;
        expanded += (n.flags & CatalogModel::Expanded) ? 1 : 0;
    }
    for (std::size_t i = m_nodes.size(); i-- > 0;) {
        if (m_nodes[i].parent != None)
            m_nodes[m_nodes[i].parent].size += m_nodes[i].size;
    }
    model.m_nodes.swap(m_nodes);
    std::vector<Node>().swap(m_nodes);
    model.m_expandedCount = expanded;
    if (model.m_topRow == NoNode && !model.m_nodes.empty())
        model.m_topRow = 0;
    m_committed = true;
    model.notify([](CatalogListener& l) { l.catalogReset(); });
}

} // namespace kavimo::catalog
