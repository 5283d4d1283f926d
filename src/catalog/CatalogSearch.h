#pragma once

#include <QString>

#include <vector>

namespace kavimo::catalog {

class CatalogHost;
class CatalogModel;
class CatalogNavigator;

// The search over the captions of the tree's leaves. Hits are listed as
// children of one extra top-level node "搜索结果" at the end of the tree and
// share the item of the node they were found at. The key box is the window's;
// its text comes in as a plain string.
class CatalogSearch {
public:
    static const QString& searchPlaceholder();  // "搜索关键词"
    static const QString& resultCaption();      // "搜索结果"
    static const QString& emptyKeyMessage();    // "请输入搜索关键词"
    static const QString& noMatchMessage();     // "没有找到相关的信息"

    CatalogSearch(CatalogModel& model, CatalogNavigator& navigator, CatalogHost& host);

    // Searches for keyText (the key box's text), trimmed of blanks and
    // control characters at both ends. Returns the catalog nodes found, in
    // absolute-index order; none when a message was shown instead.
    std::vector<int> imgSearchClick(const QString& keyText);

    // Removes the first top-level node captioned "搜索结果" with its hits.
    void delSearchResult();
    // Appends the result node at the end of the top level and returns it.
    int addSearchResult();

    // Key box behaviour: Enter (virtual key 13) searches, returning true.
    bool edtkeyKeyDown(int virtualKey, const QString& text);
    // The text the box shows once it gains / loses the focus.
    static QString edtkeyEnter(const QString& text);
    static QString edtkeyExit(const QString& text);
    // Emptying the box removes the result branch at once.
    void edtkeyChange(const QString& text);

    // Both ends stripped of blanks and control characters.
    static QString trimKey(const QString& text);

private:
    CatalogModel& m_model;
    CatalogNavigator& m_navigator;
    CatalogHost& m_host;
};

} // namespace kavimo::catalog
