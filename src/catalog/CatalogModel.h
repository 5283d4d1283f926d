#pragma once

#include "catalog/ContentItem.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kavimo::catalog {

class CatalogListener;

constexpr int NoNode = -1;

// The catalog tree: nodes kept in depth-first order, so that a node's
// absolute index is its position in storage and its subtree is the range
// [index, index + subtreeSize). Texts live in one UTF-8 buffer; a node's
// ContentItem is made when someone first asks for it and is then kept by the
// node, so every holder sees the same item, and the item outlives the node.
// Nodes added by search hits share the item of the node they were found at.
//
// The tree-control state lives here too: expanded flags with their folder
// images, the selected node, the top row.
class CatalogModel {
public:
    CatalogModel();
    ~CatalogModel();
    CatalogModel(const CatalogModel&) = delete;
    CatalogModel& operator=(const CatalogModel&) = delete;

    // ---- structure (all O(1) unless noted)
    int count() const { return int(m_nodes.size()); }
    bool isEmpty() const { return m_nodes.empty(); }
    bool contains(int node) const { return node >= 0 && node < count(); }
    int parent(int node) const;
    int level(int node) const { return int(m_nodes[node].level); }
    int subtreeSize(int node) const { return int(m_nodes[node].size); }
    bool hasChildren(int node) const { return m_nodes[node].size > 1; }
    int firstChild(int node) const { return hasChildren(node) ? node + 1 : NoNode; }
    int nextSibling(int node) const;
    int firstTopLevel() const { return isEmpty() ? NoNode : 0; }
    int lastTopLevel() const; // O(number of top-level nodes)
    int next(int node) const { return node + 1 < count() ? node + 1 : NoNode; }
    int childCount(int node) const; // O(children); NoNode counts the top level
    bool isAncestorOrSelf(int ancestor, int node) const {
        return node >= ancestor && node < ancestor + subtreeSize(ancestor);
    }

    // ---- texts and items
    QString caption(int node) const;
    std::string_view captionUtf8(int node) const;
    QString type(int node) const;
    std::string_view typeUtf8(int node) const;
    std::string_view idUtf8(int node) const;
    bool isFolder(int node) const; // the item's type is "0"
    // The node's item, made on the first call and kept by the node.
    ContentItemPtr item(int node);

    int imageIndex(int node) const { return m_nodes[node].image; }
    int selectedIndex(int node) const { return m_nodes[node].image; }
    void setImage(int node, int image);

    // ---- edits
    // A node at the end of the top level, or as the last child of parent.
    int appendTopLevel(const QString& caption, const ContentItemPtr& item, int image = 0);
    int appendChild(int parent, const QString& caption, const ContentItemPtr& item,
                    int image = 0);
    // Appends one child of parent per source node, sharing that node's item
    // (made only when someone asks for it); the caption is the item's name.
    // Returns the index of the first new node.
    struct Link {
        int source;
        int image;
    };
    int appendLinks(int parent, const std::vector<Link>& links);
    void deleteNode(int node); // with its subtree; O(nodes after it)
    void clear();

    // ---- tree-control state
    bool isExpanded(int node) const { return m_nodes[node].flags & Expanded; }
    // Opening a node with children shows the open-folder image, closing it
    // the closed one; a node without children cannot be opened.
    void setExpanded(int node, bool expanded);
    // Closes every node except keep and its ancestors (NoNode: all).
    void collapseAllExcept(int keep);
    void collapseAll() { collapseAllExcept(NoNode); }
    int selected() const { return m_selected; }
    // Selecting a node inside closed folders opens them. NoNode clears.
    void select(int node);
    void ensureVisible(int node);
    int topRow() const { return m_topRow; }
    void setTopRow(int node);
    // A displayed row: every ancestor is open (scrolled into view or not).
    bool isDisplayed(int node) const;
    int nextDisplayed(int node) const;

    void addListener(CatalogListener* listener);
    void removeListener(CatalogListener* listener);

private:
    friend class CatalogBuilder;
    static constexpr std::uint32_t None = 0xffffffffu;
    enum Flag : std::uint8_t { Expanded = 1 };

    struct Node {
        std::uint32_t text = 0; // offset of type, id and caption in m_text
        std::uint32_t typeLen = 0;
        std::uint32_t idLen = 0;
        std::uint32_t nameLen = 0;
        std::uint32_t parent = None;
        std::uint32_t size = 1; // nodes in the subtree, itself included
        std::uint32_t level = 0;
        std::uint32_t slot = 0; // 0: no item made yet
        std::int32_t image = 0;
        std::uint8_t flags = 0;
    };
    // An item made for a node, or the node whose item a link shares.
    struct Slot {
        ContentItemPtr item;
        std::uint32_t source = None;
    };

    std::uint32_t storeTexts(std::string_view type, std::string_view id, std::string_view name);
    std::uint32_t newSlot(ContentItemPtr item, std::uint32_t source);
    void insertNodes(int parent, std::vector<Node>& nodes);
    void shiftIndexes(std::uint32_t from, std::int64_t delta);

    template <class F>
    void notify(F&& f) const {
        for (CatalogListener* l : m_listeners)
            f(*l);
    }

    std::vector<Node> m_nodes;
    std::string m_text;
    std::vector<Slot> m_slots; // [0] unused
    std::vector<std::uint32_t> m_freeSlots;
    int m_selected = NoNode;
    int m_topRow = NoNode;
    std::size_t m_expandedCount = 0;
    std::vector<CatalogListener*> m_listeners;
};

} // namespace kavimo::catalog
