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
    m_links.reserve(nodes);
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
    m_nodes.push_back(rec);
    Link link;
    link.parent = parent;
    link.level = parent == None ? 0 : m_links[parent].level + 1;
    m_links.push_back(link);
    if (m_jumps)
        setJump(n);
    std::uint32_t& first = parent == None ? m_firstTop : m_links[parent].firstChild;
    std::uint32_t& last = parent == None ? m_lastTop : m_links[parent].lastChild;
    if (last == None)
        first = n;
    else
        m_links[last].nextSibling = n;
    last = n;

    const bool lastInOrder =
        parent == None ||
        (m_links[parent].level < m_rightmost.size() && m_rightmost[m_links[parent].level] == parent);
    if (lastInOrder) {
        m_rightmost.resize(link.level);
        m_rightmost.push_back(n);
    }

    std::uint32_t& holder = m_ids.slot(KeyOf{this}(n));
    if (holder == None || lastInOrder || before(holder, n))
        holder = n;
}

// A top-level node jumps to itself. Below, a node jumps twice as far as its
// parent's jump when the parent's jump and that jump's jump cover equal
// distances, otherwise to its parent (skew-binary lengths). Parents are made
// before their children, so the parent's jump is there already.
void CatalogBuilder::setJump(std::uint32_t node) {
    Link& link = m_links[node];
    if (link.parent == None) {
        link.jump = node;
        return;
    }
    const Link& p = m_links[link.parent];
    const Link& j = m_links[p.jump];
    link.jump = p.level - j.level == j.level - m_links[j.jump].level ? j.jump : link.parent;
}

std::uint32_t CatalogBuilder::ancestorAt(std::uint32_t node, std::uint32_t level) const {
    while (m_links[node].level > level) {
        const Link& l = m_links[node];
        node = m_links[l.jump].level >= level ? l.jump : l.parent;
    }
    return node;
}

bool CatalogBuilder::before(std::uint32_t a, std::uint32_t b) {
    if (!m_jumps) {
        for (std::uint32_t n = 0; n < m_links.size(); ++n)
            setJump(n);
        m_jumps = true;
    }
    const std::uint32_t la = m_links[a].level;
    const std::uint32_t lb = m_links[b].level;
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
    while (m_links[a].parent != m_links[b].parent) {
        if (m_links[a].jump != m_links[b].jump) {
            a = m_links[a].jump;
            b = m_links[b].jump;
        } else {
            a = m_links[a].parent;
            b = m_links[b].parent;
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
    std::vector<std::uint32_t>().swap(m_rightmost);

    // One depth-first walk numbers the nodes (order[made] = absolute index)
    // and writes them out in that order; a parent is numbered before its
    // children.
    std::vector<std::uint32_t> order(m_nodes.size());
    std::vector<Node> laidOut;
    laidOut.reserve(m_nodes.size());
    for (std::uint32_t cur = m_firstTop; cur != None;) {
        const Link& link = m_links[cur];
        order[cur] = std::uint32_t(laidOut.size());
        Node& n = laidOut.emplace_back(m_nodes[cur]);
        n.parent = link.parent == None ? None : order[link.parent];
        n.level = link.level;
        n.size = 1;
        if (link.firstChild != None) {
            cur = link.firstChild;
            continue;
        }
        while (cur != None && m_links[cur].nextSibling == None)
            cur = m_links[cur].parent;
        if (cur != None)
            cur = m_links[cur].nextSibling;
    }
    std::vector<Link>().swap(m_links);
    std::vector<Node>().swap(m_nodes);

    // References to nodes that were in the model before (their old index is
    // the order they were made in) follow them.
    for (CatalogModel::Slot& s : model.m_slots) {
        if (s.source != None)
            s.source = order[s.source];
    }
    if (model.m_selected != NoNode)
        model.m_selected = int(order[std::uint32_t(model.m_selected)]);
    if (model.m_topRow != NoNode)
        model.m_topRow = int(order[std::uint32_t(model.m_topRow)]);

    // Children come after their parent, so sizes add up from the back.
    std::size_t expanded = 0;
    for (std::size_t i = laidOut.size(); i-- > 0;) {
        const Node& n = laidOut[i];
        expanded += (n.flags & CatalogModel::Expanded) ? 1 : 0;
        if (n.parent != None)
            laidOut[n.parent].size += n.size;
    }
    model.m_nodes.swap(laidOut);
    model.m_expandedCount = expanded;
    if (model.m_topRow == NoNode && !model.m_nodes.empty())
        model.m_topRow = 0;
    m_committed = true;
    model.notify([](CatalogListener& l) { l.catalogReset(); });
}

} // namespace kavimo::catalog
