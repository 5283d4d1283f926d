/*
 * Checks that CatalogItemModel, a Qt item model over a CatalogModel, shows the same tree as the
 * catalog after a load, two searches and a clear. QAbstractItemModelTester checks its consistency
 * meanwhile, and signal spies count resets, row insertions and removals. The walk helper lists the
 * Qt rows depth first with their absolute indexes, and catalogRows lists the catalog in index
 * order. The two lists match only if the catalog keeps its nodes in depth-first order and each Qt
 * row maps to the right node.
 */
#include "CatalogFixture.h"
#include "catalog/CatalogItemModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace kavimo::catalog;
using namespace kavimo::catalog::test;

namespace {

// Every row the Qt model shows, depth first, as "caption@absolute index".
QStringList walk(const QAbstractItemModel& m, const QModelIndex& parent = {}) {
    QStringList out;
    for (int r = 0; r < m.rowCount(parent); ++r) {
        const QModelIndex i = m.index(r, 0, parent);
        out << i.data().toString() + "@" + i.data(CatalogItemModel::AbsoluteIndexRole).toString();
        // A child whose parent() differs from the index it was reached through adds an extra
        // entry, so the comparison with catalogRows fails.
        if (m.parent(i) != parent)
            out << "bad parent";
        out += walk(m, i);
    }
    return out;
}

QStringList catalogRows(const CatalogModel& c) {
    QStringList out;
    for (int i = 0; i < c.count(); ++i)
        out << c.caption(i) + "@" + QString::number(i);
    return out;
}

TEST(CatalogItemModel, MirrorsTheCatalogThroughLoadsSearchesAndDeletes) {
    CatalogModel catalog;
    CatalogItemModel qt(catalog);
    QAbstractItemModelTester tester(&qt, QAbstractItemModelTester::FailureReportingMode::Warning);
    QSignalSpy inserted(&qt, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&qt, &QAbstractItemModel::rowsRemoved);
    QSignalSpy resets(&qt, &QAbstractItemModel::modelReset);
    QSignalSpy expanded(&qt, &CatalogItemModel::nodeExpandedChanged);
    QSignalSpy selected(&qt, &CatalogItemModel::nodeSelected);

    // Indexes after the load are 0 搜索结果, 1 歌一, 2 F, 3 歌二 and 4 歌三; the load itself must cost
    // exactly one reset and must open and select node 0.
    CatalogLoader::loadBytes(catalog, catalogXml({{"0", "1", "", "搜索结果"},
                                                  {"1", "2", "1", "歌一"},
                                                  {"0", "3", "", "F"},
                                                  {"1", "4", "3", "歌二"},
                                                  {"1", "5", "3", "歌三"}}));
    EXPECT_EQ(walk(qt), catalogRows(catalog));
    EXPECT_EQ(resets.count(), 1);
    ASSERT_GE(expanded.count(), 1);
    EXPECT_EQ(expanded.last().at(0).value<QModelIndex>(), qt.index(0, 0));
    EXPECT_EQ(selected.last().at(0).value<QModelIndex>(), qt.index(0, 0));
    const QModelIndex f = qt.index(1, 0);
    EXPECT_EQ(qt.rowCount(f), 2);
    // Row 1 under F is 歌三, of type 1, whose image is 3.
    EXPECT_EQ(qt.data(qt.index(1, 0, f), CatalogItemModel::ImageIndexRole).toInt(), 3);
    EXPECT_EQ(qt.data(f, CatalogItemModel::TypeRole).toString(), "0");
    EXPECT_TRUE(qt.flags(qt.index(0, 0, f)).testFlag(Qt::ItemNeverHasChildren));

    FakeHost host;
    CatalogNavigator nav(catalog, host, QString());
    CatalogSearch search(catalog, nav, host);
    // Deleting the first top-level node is no change at the end: a reset.
    search.imgSearchClick("歌");
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(walk(qt), catalogRows(catalog));
    // The next search removes and appends at the end: plain row changes.
    const int insertedBefore = int(inserted.count());
    search.imgSearchClick("歌三");
    EXPECT_EQ(resets.count(), 2);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(inserted.count(), insertedBefore + 2); // the result node, then its hits
    EXPECT_EQ(walk(qt), catalogRows(catalog));
    // Here node 3 is the new result node and node 4 its hit; indexOfNode and nodeOf must convert
    // in both directions.
    EXPECT_EQ(qt.nodeOf(qt.indexOfNode(4)), 4);
    EXPECT_EQ(qt.indexOfNode(4).parent(), qt.indexOfNode(3));

    catalog.clear();
    EXPECT_EQ(qt.rowCount(), 0);
    EXPECT_EQ(resets.count(), 3);
}

} // namespace
