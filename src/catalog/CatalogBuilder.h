#pragma once

#include "catalog/CatalogModel.h"
#include "catalog/IdIndex.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace kavimo::catalog {

// Adds catalog entries to a model in one go. Entries go into linked lists in
// the order they come; the tree is laid out in depth-first order once, at
// commit(). Until then the model is untouched apart from its text buffer, so
// a builder dropped without commit() leaves the model as it was.
//
// An entry's parent is the node with the highest absolute index whose id is
// the entry's pid; the id index keeps that node per id. A node placed under
// a node of the rightmost path (the last top-level node, its last child, and
// so on) is the last node in depth-first order, so it simply takes over its
// id. A node with a known id placed further up is compared with the holder
// of the id: below their lowest common ancestor, the one whose branch was
// made first comes first, since children only ever join at the end. Skew-
// binary jump pointers (one per node) find that ancestor in O(log depth).
class CatalogBuilder {
public:
    // sizeHint: bytes of the file, to reserve room up front.
    CatalogBuilder(CatalogModel& model, std::size_t sizeHint);
    ~CatalogBuilder();
    CatalogBuilder(const CatalogBuilder&) = delete;
    CatalogBuilder& operator=(const CatalogBuilder&) = delete;

    enum class Outcome { Placed, Dropped, Failed };
    Outcome addEntry(std::string_view type, std::string_view id, std::string_view pid,
                     std::string_view name);
    void commit();
    // A hint that an entry with this id or pid is on its way.
    void expectId(std::string_view id) const { m_ids.prefetch(id); }

private:
    using Node = CatalogModel::Node;
    static constexpr std::uint32_t None = CatalogModel::None;

    struct KeyOf {
        const CatalogBuilder* builder;
        std::string_view operator()(std::uint32_t node) const;
    };

    void addNode(std::uint32_t parent, Node rec);
    bool before(std::uint32_t a, std::uint32_t b); // in depth-first order
    std::uint32_t ancestorAt(std::uint32_t node, std::uint32_t level) const;
    void setJump(std::uint32_t node);

    CatalogModel& m_model;
    std::size_t m_textMark;
    bool m_committed = false;
    // The shape of the tree, kept apart from the nodes' contents so that the
    // walks over it touch one small record per node.
    struct Link {
        std::uint32_t parent;
        std::uint32_t level;
        std::uint32_t jump = None; // an ancestor, see before()
        std::uint32_t firstChild = None;
        std::uint32_t lastChild = None;
        std::uint32_t nextSibling = None;
    };

    std::vector<Node> m_nodes; // in the order they were made
    std::vector<Link> m_links;
    std::uint32_t m_firstTop = None;
    std::uint32_t m_lastTop = None;
    std::vector<std::uint32_t> m_rightmost; // the rightmost path, by level
    bool m_jumps = false; // made at the first comparison, then kept up
    IdIndex<KeyOf> m_ids;
};

} // namespace kavimo::catalog
