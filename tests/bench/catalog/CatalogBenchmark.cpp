// Catalog loading against libxml2's own streaming parse (xmllint --stream
// --noout) of the same file, measured in the same run; peak memory against
// the file's size; growth from 100k to 1M entries for normal and adversarial
// catalogs; one search over the big tree. Every load runs in a child process
// of this program, so that its peak memory is its own.
//
// Run: bench_catalog [--entries N] [--small N] [--runs N] [--dir DIR]
//      bench_catalog --load FILE [--search KEY]   (the child)
//      bench_catalog --generate SHAPE N FILE        (SHAPE 0..5, see CatalogGenerator.h)
#include "CatalogGenerator.h"
#include "catalog/CatalogHost.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "catalog/CatalogSearch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>

using namespace kavimo::catalog;
using namespace kavimo::catalog::bench;

namespace {

long statusKb(const char* field) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

double msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double cpuMs(int who) {
    rusage u{};
    getrusage(who, &u);
    return (double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3) +
           (double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3);
}

class SilentHost : public CatalogHost {
public:
    void playItem(const kavimo::ContentItemPtr&) override {}
    void ShowInfoMessage(const QString&) override {}
};

// The child: one load (and a search), figures on one line as key=value.
int childMain(const QString& file, const QString& key) {
    const long before = statusKb("VmRSS:");
    CatalogModel model;
    const double cpuBefore = cpuMs(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    const LoadResult r = CatalogLoader::loadFile(model, file);
    const double loadMs = msSince(start);
    const double loadCpu = cpuMs(RUSAGE_SELF) - cpuBefore;
    const long peak = statusKb("VmHWM:");
    std::printf("load_ms=%.1f cpu_ms=%.1f nodes=%d status=%d rss_before_kb=%ld peak_kb=%ld",
                loadMs, loadCpu, model.count(), int(r.status), before, peak);
    if (!key.isEmpty()) {
        SilentHost host;
        CatalogNavigator nav(model, host, QString());
        CatalogSearch search(model, nav, host);
        start = std::chrono::steady_clock::now();
        const std::size_t hits = search.imgSearchClick(key).size();
        std::printf(" search_ms=%.1f hits=%zu", msSince(start), hits);
    }
    std::printf("\n");
    std::fflush(stdout);
    std::_Exit(0); // the tree's teardown is not part of the figures
}

std::map<QString, double> runChild(const QString& file, const QString& key = {}) {
    QProcess p;
    QStringList args{"--load", file};
    if (!key.isEmpty())
        args << "--search" << key;
    p.start(QCoreApplication::applicationFilePath(), args);
    p.waitForFinished(-1);
    std::map<QString, double> out;
    for (const QByteArray& kv : p.readAllStandardOutput().trimmed().split(' ')) {
        const qsizetype eq = kv.indexOf('=');
        if (eq > 0)
            out[QString::fromUtf8(kv.left(eq))] = kv.mid(eq + 1).toDouble();
    }
    return out;
}

// Wall and CPU time (user + system) of one xmllint run.
std::pair<double, double> xmllintMs(const QString& file) {
    QProcess p;
    QElapsedTimer t;
    const double cpuBefore = cpuMs(RUSAGE_CHILDREN);
    t.start();
    p.start("xmllint", {"--stream", "--noout", file});
    p.waitForFinished(-1);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (p.exitCode() != 0)
        return {-1.0, -1.0};
    return {ms, cpuMs(RUSAGE_CHILDREN) - cpuBefore};
}

// Best of `runs` each, alternating the two so that both see the same cache
// state. Wall time suffers from other work on the machine; CPU time less so.
struct Timing {
    double xmllint = 1e300;
    double xmllintCpu = 1e300;
    double load = 1e300;
    double loadCpu = 1e300;
    std::map<QString, double> child; // of the fastest load
};

Timing measure(const QString& file, int runs, const QString& key = {}) {
    Timing t;
    xmllintMs(file); // warm the page cache
    for (int i = 0; i < runs; ++i) {
        const auto [wall, cpu] = xmllintMs(file);
        t.xmllint = std::min(t.xmllint, wall);
        t.xmllintCpu = std::min(t.xmllintCpu, cpu);
        auto child = runChild(file, key);
        t.loadCpu = std::min(t.loadCpu, child["cpu_ms"]);
        if (child["load_ms"] < t.load) {
            t.load = child["load_ms"];
            t.child = child;
        }
    }
    return t;
}

double mb(double bytes) { return bytes / 1e6; }

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    auto option = [&](const QString& name, const QString& def) {
        const qsizetype i = args.indexOf(name);
        return i > 0 && i + 1 < args.size() ? args[i + 1] : def;
    };
    if (args.contains("--load"))
        return childMain(option("--load", {}), option("--search", {}));
    if (args.size() == 5 && args[1] == "--generate")
        return writeCatalog(args[4], Shape(args[2].toInt()), args[3].toInt()) ? 0 : 1;

    const int big = option("--entries", "1000000").toInt();
    const int small = option("--small", "100000").toInt();
    const int runs = option("--runs", "3").toInt();
    QTemporaryDir tmp;
    const QString dir = option("--dir", tmp.path());
    const QString key = QStringLiteral("老虎");

    // The main figure: folders of 50 at full size.
    const QString file = dir + "/folders.xml";
    writeCatalog(file, Shape::Folders, big);
    const double size = double(QFileInfo(file).size());
    const Timing t = measure(file, runs, key);
    const double peak = t.child.at("peak_kb") * 1024.0;
    const double before = t.child.at("rss_before_kb") * 1024.0;
    std::printf("catalog of %d entries (%s), file %.1f MB, best of %d\n", big,
                shapeName(Shape::Folders), mb(size), runs);
    std::printf("                            wall ms    CPU ms\n");
    std::printf("  xmllint --stream --noout  %8.1f  %8.1f\n", t.xmllint, t.xmllintCpu);
    std::printf("  loadCatalog               %8.1f  %8.1f\n", t.load, t.loadCpu);
    std::printf("  ratio                     %8.2f  %8.2f   (target <= 1.5)\n",
                t.load / t.xmllint, t.loadCpu / t.xmllintCpu);
    std::printf("  peak RSS %.1f MB = %.2f x file (target <= 2.5); %.1f MB before the load\n",
                mb(peak), peak / size, mb(before));
    std::printf("  search \"%s\" over %d nodes: %.1f ms, %d hits\n", qUtf8Printable(key),
                int(t.child.at("nodes")), t.child.at("search_ms"), int(t.child.at("hits")));
    const Timing miss = measure(file, 1, QStringLiteral("不存在的词"));
    std::printf("  search without a hit: %.1f ms\n", miss.child.at("search_ms"));
    QFile::remove(file);

    std::printf("\ngrowth %d -> %d entries (target <= 11 x), best of %d, CPU ms (wall ms)\n",
                small, big, runs);
    std::printf("  %-36s %6s %16s %16s %16s %16s %6s %6s %6s\n", "shape", "MB", "xmllint small",
                "xmllint big", "load small", "load big", "growth", "growth", "load/");
    std::printf("  %-36s %6s %16s %16s %16s %16s %6s %6s %6s\n", "", "(big)", "", "", "", "",
                "load", "xmllnt", "xmllnt");
    auto cell = [](double cpu, double wall) {
        return QString::asprintf("%7.0f (%6.0f)", cpu, wall);
    };
    for (Shape shape : {Shape::Folders, Shape::SameIdChain, Shape::SameIdSpread, Shape::Chain,
                        Shape::LastFolder, Shape::FoldersFirst}) {
        const QString a = dir + "/small.xml";
        const QString b = dir + "/big.xml";
        writeCatalog(a, shape, small);
        writeCatalog(b, shape, big);
        const Timing ts = measure(a, runs);
        const Timing tb = measure(b, runs);
        std::printf("  %-36s %6.1f %16s %16s %16s %16s %6.2f %6.2f %6.2f\n", shapeName(shape),
                    mb(double(QFileInfo(b).size())), qPrintable(cell(ts.xmllintCpu, ts.xmllint)),
                    qPrintable(cell(tb.xmllintCpu, tb.xmllint)), qPrintable(cell(ts.loadCpu, ts.load)),
                    qPrintable(cell(tb.loadCpu, tb.load)), tb.loadCpu / ts.loadCpu,
                    tb.xmllintCpu / ts.xmllintCpu, tb.loadCpu / tb.xmllintCpu);
        QFile::remove(a);
        QFile::remove(b);
    }
    return 0;
}
