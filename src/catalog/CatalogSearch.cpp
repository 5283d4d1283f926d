/*
 * Searches leaf captions for a trimmed key and lists the hits as links under a result node
 * appended at the end of the top level. It then selects that node and lets the navigator's click
 * open it. Each search first deletes the previous result branch. The key box handlers swap the
 * placeholder in and out and drop the branch when the box is emptied.
 */
#include "catalog/CatalogSearch.h"

#include "catalog/CatalogHost.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/ItemType.h"

#include <algorithm>
#include <functional>
#include <string_view>

namespace kavimo::catalog {
namespace {

constexpr int kEnterKey = 13;

bool isTrimmed(QChar c) {
    const char16_t u = c.unicode();
    // Spaces, C0 controls, DEL and C1 controls all count as blanks to strip.
    return u <= 0x20 || (u >= 0x7f && u <= 0x9f);
}

} // namespace

const QString& CatalogSearch::searchPlaceholder() {
    static const QString text = QStringLiteral("搜索关键词");
    return text;
}

const QString& CatalogSearch::resultCaption() {
    static const QString text = QStringLiteral("搜索结果");
    return text;
}

const QString& CatalogSearch::emptyKeyMessage() {
    static const QString text = QStringLiteral("请输入搜索关键词");
    return text;
}

const QString& CatalogSearch::noMatchMessage() {
    static const QString text = QStringLiteral("没有找到相关的信息");
    return text;
}

CatalogSearch::CatalogSearch(CatalogModel& model, CatalogNavigator& navigator, CatalogHost& host)
    : m_model(model), m_navigator(navigator), m_host(host) {}

QString CatalogSearch::trimKey(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmed(text[begin]))
        ++begin;
    while (end > begin && isTrimmed(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

std::vector<int> CatalogSearch::imgSearchClick(const QString& keyText) {
    const QString key = trimKey(keyText);
    // The placeholder is what the box shows when empty, so it counts as no key.
    if (key.isEmpty() || key == searchPlaceholder()) {
        m_host.ShowInfoMessage(emptyKeyMessage());
        return {};
    }
    // Deleting before the scan keeps earlier hits from matching again; the new result node is
    // appended only after the scan, so the indexes in found stay valid.
    delSearchResult();

    // Captions are UTF-8, where a byte match is a character match.
    std::vector<int> found;
    // A key with unpaired surrogates has no UTF-8 form and so matches nothing.
    if (key.isValidUtf16()) {
        const std::string needle = key.toStdString();
        const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
        const int total = m_model.count();
        for (int i = 0; i < total; ++i) {
            // Only nodes with children are skipped, so an empty folder can still be a hit.
            if (m_model.hasChildren(i))
                continue;
            const std::string_view caption = m_model.captionUtf8(i);
            // Captions shorter than the key are passed over without running the searcher.
            if (caption.size() >= needle.size() &&
                std::search(caption.begin(), caption.end(), searcher) != caption.end())
                found.push_back(i);
        }
    }
    if (found.empty()) {
        m_host.ShowInfoMessage(noMatchMessage());
        return {};
    }
    const int result = addSearchResult();
    std::vector<CatalogModel::Link> links;
    links.reserve(found.size());
    for (int node : found)
        links.push_back({node, ItemType::hitImage(m_model.typeUtf8(node))});
    m_model.appendLinks(result, links);
    m_model.select(result);
    m_model.ensureVisible(result);
    // The result node has children, so this click opens it and closes every other branch.
    m_navigator.tv1Click();
    return found;
}

void CatalogSearch::delSearchResult() {
    const QByteArray caption = resultCaption().toUtf8();
    const std::string_view wanted(caption.constData(), std::size_t(caption.size()));
    for (int n = m_model.firstTopLevel(); n != NoNode; n = m_model.nextSibling(n)) {
        if (m_model.captionUtf8(n) == wanted) {
            m_model.deleteNode(n);
            return;
        }
    }
}

int CatalogSearch::addSearchResult() {
    auto item = std::make_shared<ContentItem>();
    item->type = QStringLiteral("0");
    item->id = QStringLiteral("0");
    item->name = resultCaption();
    // Type "0" makes the node a folder, so a click on it toggles rather than plays.
    return m_model.appendTopLevel(resultCaption(), item, ItemType::ClosedFolderImage);
}

bool CatalogSearch::edtkeyKeyDown(int virtualKey, const QString& text) {
    if (virtualKey != kEnterKey)
        return false;
    imgSearchClick(text);
    return true;
}

// Focusing the box clears the placeholder; leaving a blank box puts it back.
QString CatalogSearch::edtkeyEnter(const QString& text) {
    return text == searchPlaceholder() ? QString() : text;
}

QString CatalogSearch::edtkeyExit(const QString& text) {
    return trimKey(text).isEmpty() ? searchPlaceholder() : text;
}

void CatalogSearch::edtkeyChange(const QString& text) {
    if (trimKey(text).isEmpty())
        delSearchResult();
}

} // namespace kavimo::catalog
