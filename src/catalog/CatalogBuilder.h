#pragma once

#include "catalog/CatalogModel.h"
#include "catalog/IdIndex.h"
#include "catalog/TokenOrder.h"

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
// the entry's pid. Absolute indexes keep moving while entries are added under
// earlier folders, so each node carries an opening and a closing token in a
// TokenOrder; the id index keeps, per id, the node whose opening token comes
// last, and a new node's tokens go just before its parent's closing token.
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

private:
    using Node = CatalogModel::Node;
    static constexpr std::uint32_t None = CatalogModel::None;

    struct KeyOf {
        const CatalogBuilder* builder;
        std::string_view operator()(std::uint32_t node) const;
    };

    void addNode(std::uint32_t parent, Node rec);

    CatalogModel& m_model;
    std::size_t m_textMark;
    bool m_committed = false;
    std::vector<Node> m_nodes; // in the order they were made
    std::vector<std::uint32_t> m_firstChild;
    std::vector<std::uint32_t> m_lastChild;
    std::vector<std::uint32_t> m_nextSibling;
    std::uint32_t m_firstTop = None;
    std::uint32_t m_lastTop = None;
    TokenOrder m_order; // node n: opening token 2n, closing token 2n + 1
    IdIndex<KeyOf> m_ids;
};

} // namespace kavimo::catalog
