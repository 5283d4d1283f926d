// A channel switch with the tree column shown: the switch call (load, select,
// play) against a bare load of the same file into a catalog without a view,
// both measured in this run; then the longest gap of the event loop while the
// view lays out and paints, a click on a folder, the thumb dragged to the
// bottom and the End key. Figures only, never pass or fail.
//
// Run: bench_tree_column [--small N] [--big N]   (QT_QPA_PLATFORM=offscreen by default)
#include "CatalogGenerator.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/TreeScrollBar.h"
#include "ui/CatalogTreeView.h"
#include "ui/TreeColumn.h"
#include "ui/TreeScrollPanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>

using namespace kavimo;
using namespace kavimo::catalog;
using namespace kavimo::catalog::bench;

namespace {

class SilentHost : public CatalogHost {
public:
    void playItem(const ContentItemPtr&) override { ++played; }
    void ShowInfoMessage(const QString&) override {}
    int played = 0;
};

double msOf(const QElapsedTimer& t) {
    return double(t.nsecsElapsed()) / 1e6;
}

// Runs the event loop for `ms` with a 1 ms timer and returns the longest time
// between two ticks (the first gap counts from the call, so work already
// posted, such as the view's layout and first paint, is inside it).
double longestGap(int ms) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    double worst = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        worst = std::max(worst, double(now - last) / 1e6);
        last = now;
    });
    tick.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return worst;
}

double bareLoad(const QString& file) {
    CatalogModel model;
    QElapsedTimer t;
    t.start();
    CatalogLoader::loadFile(model, file);
    return msOf(t);
}

void scenario(const QString& folder, int channel, const char* label) {
    const QString file = folder + QStringLiteral("Resource/xml/%1.xml").arg(channel);
    const double reference = std::min(bareLoad(file), bareLoad(file));

    CatalogModel model;
    SilentHost host;
    CatalogNavigator navigator(model, host, folder);
    TreeColumn column(model, navigator, host);
    QObject::connect(&column, &TreeColumn::tv1Clicked, [&] { navigator.tv1Click(); });
    column.resize(TreeColumn::Width, TreeColumn::SearchPanelHeight + 503);
    column.show();
    (void)QTest::qWaitForWindowExposed(&column);
    longestGap(100);

    QElapsedTimer t;
    t.start();
    navigator.changeChannel(channel);
    const double switchMs = msOf(t);
    const double afterSwitch = longestGap(1000);
    const int rows = [&] {
        int n = 0;
        for (int i = model.firstTopLevel(); i != NoNode; i = model.nextDisplayed(i))
            ++n;
        return n;
    }();

    std::printf("%s: %d nodes, %d displayed rows, %d played\n", label, model.count(), rows,
                host.played);
    std::printf("  bare load (reference)        %9.1f ms\n", reference);
    std::printf("  channel switch call          %9.1f ms  (%.2f x the bare load)\n", switchMs,
                switchMs / reference);
    std::printf("  longest stall after it       %9.1f ms  (layout and first paint included)\n",
                afterSwitch);

    CatalogTreeView& tree = *column.tv1;
    // A click on the first folder row the view shows (opens it, closes the rest).
    int folderNode = NoNode;
    for (int i = tree.topNode(); i != NoNode && folderNode == NoNode; i = model.nextDisplayed(i))
        if (model.hasChildren(i) && tree.visualRect(tree.indexOfNode(i)).isValid())
            folderNode = i;
    if (folderNode != NoNode) {
        t.restart();
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {},
                          tree.visualRect(tree.indexOfNode(folderNode)).center());
        const double clickMs = msOf(t);
        std::printf("  click on a folder            %9.1f ms, longest stall after it %.1f ms\n",
                    clickMs, longestGap(500));
    }

    TreeScrollPanel& bar = *column.pnlScroll;
    column.syncTreeScrollBar();
    if (bar.isVisible()) {
        QWidget* body = bar.imgScrollMiddle2;
        t.restart();
        QTest::mousePress(body, Qt::LeftButton, {}, QPoint(6, 2));
        QTest::mouseMove(body, QPoint(6, 2000));
        QTest::mouseRelease(body, Qt::LeftButton, {}, QPoint(6, 2000));
        const double dragMs = msOf(t);
        std::printf("  thumb dragged to the bottom  %9.1f ms, longest stall after it %.1f ms "
                    "(top row %d)\n",
                    dragMs, longestGap(500), tree.topNode());
    }

    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Home);
    longestGap(200);
    t.restart();
    QTest::keyClick(&tree, Qt::Key_End);
    const double endMs = msOf(t);
    std::printf("  End key (scroll to the end)  %9.1f ms, longest stall after it %.1f ms "
                "(top row %d)\n",
                endMs, longestGap(500), tree.topNode());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int small = 100000;
    int big = 1000000;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == QLatin1String("--small"))
            small = args[i + 1].toInt();
        else if (args[i] == QLatin1String("--big"))
            big = args[i + 1].toInt();
    }

    QTemporaryDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Resource/xml"));
    QDir().mkpath(folder + QStringLiteral("Config"));
    QFile ini(folder + QStringLiteral("Config/local.ini"));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Info]\n") < 0)
        return 1;
    ini.close();
    const QString xml = folder + QStringLiteral("Resource/xml/");
    if (!writeCatalog(xml + "22.xml", Shape::Folders, small) ||
        !writeCatalog(xml + "23.xml", Shape::Folders, big) ||
        !writeCatalog(xml + "24.xml", Shape::LastFolder, big))
        return 1;

    scenario(folder, 22, "folders of 50, small");
    scenario(folder, 23, "folders of 50, big");
    // The remembered programme lies in the last of half a million folders:
    // every row is displayed.
    scenario(folder, 24, "all under the last of many folders, big");
    return 0;
}
