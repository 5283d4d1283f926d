#pragma once

namespace kavimo::catalog {

// Notifications of a CatalogModel, for views bound to it. Node numbers are
// absolute indexes at the time of the call.
class CatalogListener {
public:
    virtual ~CatalogListener() = default;

    // The whole tree is replaced (a load or clearing).
    virtual void catalogAboutToReset() {}
    virtual void catalogReset() {}

    // count nodes without children become the last children of parent
    // (-1: the top level), at absolute indexes first .. first + count - 1.
    virtual void nodesAboutToBeAppended(int parent, int first, int count) {
        (void)parent, (void)first, (void)count;
    }
    virtual void nodesAppended(int parent, int first, int count) {
        (void)parent, (void)first, (void)count;
    }

    // node goes away with its subtree (size nodes in all).
    virtual void nodeAboutToBeRemoved(int node, int size) { (void)node, (void)size; }
    virtual void nodeRemoved(int node, int size) { (void)node, (void)size; }

    virtual void imageChanged(int node) { (void)node; }
    virtual void expandedChanged(int node, bool expanded) { (void)node, (void)expanded; }
    virtual void selectionChanged(int node) { (void)node; }
    // The view should scroll node into sight.
    virtual void scrollRequested(int node) { (void)node; }
    // node should be the first row the view shows.
    virtual void topRowChanged(int node) { (void)node; }
};

} // namespace kavimo::catalog
