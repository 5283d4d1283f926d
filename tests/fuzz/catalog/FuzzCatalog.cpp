// Loads arbitrary bytes as a catalog, twice into the same tree (the second
// load appends), then searches and clicks; the tree must stay consistent and
// a malformed input must leave it exactly as it was.
#include "catalog/CatalogHost.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"

#include <QString>

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace kavimo::catalog;

namespace {

class NullHost : public CatalogHost {
public:
    void playItem(const kavimo::ContentItemPtr& item) override {
        if (!item)
            std::abort();
    }
    void ShowInfoMessage(const QString&) override {}
};

void check(bool ok) {
    if (!ok)
        std::abort();
}

// Depth-first layout: each node's subtree is the range after it, children
// sit one level below their parent, and sizes add up.
void checkTree(const CatalogModel& m) {
    std::vector<int> sizes(std::size_t(m.count()), 1);
    for (int n = m.count() - 1; n >= 0; --n) {
        const int p = m.parent(n);
        if (p == NoNode) {
            check(m.level(n) == 0);
            continue;
        }
        check(p < n && m.level(n) == m.level(p) + 1);
        check(n < p + m.subtreeSize(p));
        sizes[std::size_t(p)] += sizes[std::size_t(n)];
    }
    for (int n = 0; n < m.count(); ++n) {
        check(sizes[std::size_t(n)] == m.subtreeSize(n));
        check(!m.isExpanded(n) || m.hasChildren(n));
    }
}

QString dump(const CatalogModel& m) {
    QString out;
    for (int n = 0; n < m.count(); ++n)
        out += QString::number(m.parent(n)) + m.caption(n) + QString::number(m.imageIndex(n));
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    CatalogModel model;
    NullHost host;
    CatalogNavigator nav(model, host, QStringLiteral("/nonexistent/"));
    CatalogSearch search(model, nav, host);

    const LoadResult first = CatalogLoader::loadBytes(model, bytes);
    checkTree(model);
    if (first.status != LoadStatus::Loaded) {
        check(model.isEmpty());
        return 0;
    }
    check(first.placed == model.count());
    if (model.count() > 0)
        check(model.selected() == 0 && (model.isExpanded(0) || !model.hasChildren(0)));

    // Search for the start of the last leaf's caption and click every hit.
    QString key;
    for (int n = model.count() - 1; n >= 0 && key.isEmpty(); --n)
        if (!model.hasChildren(n))
            key = model.caption(n).left(3);
    const std::vector<int> found = search.imgSearchClick(key);
    checkTree(model);
    const int firstHit = model.count() - int(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        model.select(firstHit + int(i));
        nav.tv1Click();
        check(model.item(firstHit + int(i)) == model.item(found[i]));
    }
    for (int n = 0; n < model.count(); n += 1 + model.count() / 16)
        (void)nav.countChildItems(n);

    // A second load appends; a cut-off copy must change nothing.
    const QString before = dump(model);
    if (CatalogLoader::loadBytes(model, bytes.first(bytes.size() / 2)).status != LoadStatus::Loaded)
        check(dump(model) == before);
    checkTree(model);
    check(CatalogLoader::loadBytes(model, bytes).status == LoadStatus::Loaded);
    checkTree(model);
    search.edtkeyChange(QString());
    checkTree(model);
    return 0;
}
