// Renders every case of the SWF corpus by its rules and compares the
// pictures with the ones Flash Player drew. Each case runs in a child
// process with a time limit, so a crash or a hang is reported as such and
// the run goes on.
//
//   swf_corpus_runner CORPUS_DIR REPORT_DIR [--jobs N] [--filter TEXT] [--timeout SECONDS]
//   swf_corpus_runner --case CORPUS_DIR CASE REPORT_DIR   (one case; used by the runner)
//
// REPORT_DIR receives report.tsv (one line per picture), diff/*.png for
// each failure (Flash's picture, ours, the pixels over tolerance in red) and
// summary.txt with the pass rates. Exit status: 0 when no case crashed or
// hung, 1 otherwise.
#include "swfrender/InputScript.h"
#include "swfrender/SwfPlayer.h"

#include <QFileInfo>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>

using namespace kavimo::swf;

namespace {

// A picture passes a check when no more than maxOutliers channel values differ from the reference
// by more than tolerance.
struct Check {
    int tolerance = 0;   // the largest allowed difference of one channel value
    int maxOutliers = 0; // how many channel values may differ by more
};

struct Comparison {
    QString name;  // the picture's name (its file is NAME.expected.png)
    int trigger = 0; // after this frame; 0 = after the last one run
    // tolerance also decides which pixels the diff mask marks and the outlier count that is
    // reported, even when checks decide the pass.
    int tolerance = 0;
    int maxOutliers = 0;
    // A case may instead give several checks, all of which must hold.
    std::vector<Check> checks;
};

// The [[image_comparisons.NAME.checks]] tables of a test.toml, by NAME.
std::map<QString, std::vector<Check>> readChecks(const QString& toml) {
    // This is a line-by-line scan, not a full TOML reader: only the table headers and the two
    // integer keys below are recognised.
    std::map<QString, std::vector<Check>> checks;
    static const QRegularExpression header(
        "^\\[\\[image_comparisons\\.\"?([^\"\\]]+?)\"?\\.checks\\]\\]");
    static const QRegularExpression value("^(tolerance|max_outliers)\\s*=\\s*(\\d+)");
    std::vector<Check>* current = nullptr;
    for (const QString& raw : toml.split('\n')) {
        const QString line = raw.trimmed();
        if (line.startsWith('[')) {
            const auto h = header.match(line);
            // The name is captured without its optional quotes; for example,
            // [[image_comparisons.output.checks]] gives output. Any other bracketed header ends
            // collection until the next matching one.
            current = h.hasMatch() ? &checks[h.captured(1)] : nullptr;
            // Each header line adds a fresh Check, so two tables with the same name give two
            // checks, and both must hold.
            if (current)
                current->push_back({});
            continue;
        }
        const auto v = value.match(line);
        // Key lines before the first matching header, or after a header that does not match, are
        // ignored.
        if (current && v.hasMatch()) {
            if (v.captured(1) == "tolerance")
                current->back().tolerance = v.captured(2).toInt();
            else
                current->back().maxOutliers = v.captured(2).toInt();
        }
    }
    return checks;
}

struct Case {
    QString id; // as cases.tsv names it
    bool script = false;
    int frames = 1;
    QString swf;
    std::vector<std::pair<Comparison, QString>> pictures; // with the expected file
    RenderQuality quality = RenderQuality::High;
    QSize viewport; // empty: the stage size
    QString input;  // the input to replay (input.json), if any
};

// Columns used: 0 is the id, 1 is the source kind, 3 is the frame count, 4 is the script flag and
// 5 is the comparison rule. An unreadable cases.tsv gives an empty list.
std::vector<Case> readCases(const QString& corpus) {
    std::vector<Case> cases;
    QFile f(corpus + "/cases.tsv");
    if (!f.open(QIODevice::ReadOnly))
        return cases;
    QTextStream in(&f);
    in.readLine(); // column names
    while (!in.atEnd()) {
        const QStringList cols = in.readLine().split('\t');
        // Rows with fewer than six columns are skipped silently.
        if (cols.size() < 6)
            continue;
        Case c;
        c.id = cols[0];
        // Clamped to at least 1, so an empty or non-numeric count becomes 1.
        c.frames = std::max(1, cols[3].toInt());
        c.script = cols[4] == "yes";
        const QString rule = cols[5];
        if (cols[1] == "swfdec") {
            c.swf = corpus + "/" + c.id;
            // A swfdec case has one picture, taken after the last frame, with tolerance 3 and no
            // outliers allowed; the rule "threshold:10" raises the tolerance to 10.
            Comparison cmp{"picture", 0, 3, 0, {}};
            if (rule.startsWith("threshold:"))
                cmp.tolerance = rule.mid(10).toInt();
            c.pictures.push_back({cmp, c.swf + ".png"});
            c.quality = RenderQuality::High;
        } else {
            const QString dir = corpus + "/" + c.id;
            c.swf = dir + "/test.swf";
            if (QFile::exists(dir + "/input.json"))
                c.input = dir + "/input.json";
            // The rule is a semicolon-separated list of NAME:JSON entries; for example,
            // output:{"tolerance":2,"max_outliers":5} gives picture output, compared against
            // DIR/output.expected.png.
            for (const QString& part : rule.split(';', Qt::SkipEmptyParts)) {
                const int colon = part.indexOf(':');
                Comparison cmp;
                cmp.name = part.left(colon);
                const QJsonObject o = QJsonDocument::fromJson(part.mid(colon + 1).toUtf8()).object();
                cmp.tolerance = o.value("tolerance").toInt(0);
                cmp.maxOutliers = o.value("max_outliers").toInt(0);
                // The trigger is taken only when it is a JSON number; otherwise it stays 0, which
                // means the picture is taken after the last frame.
                if (o.value("trigger").isDouble())
                    cmp.trigger = o.value("trigger").toInt();
                c.pictures.push_back({cmp, dir + "/" + cmp.name + ".expected.png"});
            }
            QFile toml(dir + "/test.toml");
            if (toml.open(QIODevice::ReadOnly)) {
                const QString text = QString::fromUtf8(toml.readAll());
                const auto checks = readChecks(text);
                // Checks are attached by picture name; a picture without a matching table keeps
                // its single tolerance and outlier limit.
                for (auto& [cmp, file] : c.pictures) {
                    auto found = checks.find(cmp.name);
                    if (found != checks.end())
                        cmp.checks = found->second;
                }
                static const QRegularExpression quality("quality\\s*=\\s*\"(\\w+)\"");
                const auto q = quality.match(text);
                // The first quality = "..." anywhere in the file decides; only "low" selects Low,
                // and every other value selects High.
                c.quality = q.hasMatch() && q.captured(1) == "low" ? RenderQuality::Low
                                                                    : RenderQuality::High;
                static const QRegularExpression viewport(
                    "viewport_dimensions\\s*=\\s*\\{[^}]*width\\s*=\\s*(\\d+)[^}]*height\\s*=\\s*(\\d+)");
                const auto v = viewport.match(text);
                if (v.hasMatch())
                    c.viewport = QSize(v.captured(1).toInt(), v.captured(2).toInt());
            }
        }
        cases.push_back(std::move(c));
    }
    return cases;
}

QString fileName(const QString& id) {
    QString s = id;
    // Turns a nested id into one flat file name for the diff folder; for example, a/b becomes
    // a__b.
    return s.replace('/', "__");
}

struct Result {
    // compared stays false when there is no reference picture; the report then shows the picture
    // as skipped.
    bool compared = false;
    bool passed = false;
    int maxDiff = 0;
    long outliers = 0;
    QString note;
};

Result compare(const QImage& ours, const QImage& expected, const Comparison& cmp,
               const QString& diffPath) {
    Result r;
    if (expected.isNull()) {
        r.note = "no reference picture";
        return r;
    }
    r.compared = true;
    // Both pictures are converted to the same byte layout, so the loop below compares them channel
    // by channel.
    const QImage a = ours.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = expected.convertToFormat(QImage::Format_RGBA8888);
    // A size mismatch is a full failure: maxDiff is 255 and every channel of the reference counts
    // as an outlier (100x50 gives 20000). passed stays false, and no diff sheet is saved in this
    // case.
    if (a.size() != b.size()) {
        r.note = QString("size %1x%2, expected %3x%4")
                     .arg(a.width()).arg(a.height()).arg(b.width()).arg(b.height());
        r.maxDiff = 255;
        r.outliers = long(b.width()) * b.height() * 4;
    } else {
        QImage mask(a.size(), QImage::Format_RGB32);
        mask.fill(Qt::black);
        for (int y = 0; y < a.height(); ++y) {
            const uchar* pa = a.constScanLine(y);
            const uchar* pb = b.constScanLine(y);
            // x counts bytes, four per pixel; x / 4 turns the red mark into a pixel position, so a
            // pixel is marked when any of its channels exceeds the limit.
            for (int x = 0; x < a.width() * 4; ++x) {
                const int d = std::abs(int(pa[x]) - int(pb[x]));
                r.maxDiff = std::max(r.maxDiff, d);
                if (d > cmp.tolerance) {
                    ++r.outliers;
                    mask.setPixel(x / 4, y, qRgb(255, 0, 0));
                }
            }
        }
        r.passed = r.outliers <= cmp.maxOutliers;
        if (!cmp.checks.empty()) {
            // Count again for each check; the report shows the strictest one's count.
            r.passed = true;
            for (const Check& check : cmp.checks) {
                long over = 0;
                for (int y = 0; y < a.height(); ++y) {
                    const uchar* pa = a.constScanLine(y);
                    const uchar* pb = b.constScanLine(y);
                    for (int x = 0; x < a.width() * 4; ++x)
                        over += std::abs(int(pa[x]) - int(pb[x])) > check.tolerance;
                }
                // When several checks fail, the note describes the last one that failed.
                if (over > check.maxOutliers) {
                    r.passed = false;
                    r.note = QString("%1 values over %2 (at most %3)")
                                 .arg(over).arg(check.tolerance).arg(check.maxOutliers);
                }
            }
        }
        if (!r.passed) {
            // The sheet is three pictures wide: the reference on the left, our picture in the
            // middle, and the mask on the right.
            QImage sheet(a.width() * 3, a.height(), QImage::Format_RGBA8888);
            sheet.fill(Qt::white);
            QPainter p(&sheet);
            p.drawImage(0, 0, b);
            p.drawImage(a.width(), 0, a);
            p.drawImage(a.width() * 2, 0, mask);
            p.end();
            sheet.save(diffPath);
        }
    }
    return r;
}

// Runs one case in this process; prints one report line per picture.
int runCase(const QString& corpus, const QString& id, const QString& reportDir) {
    // Re-reads the whole cases.tsv to find the one case; an unknown id exits with 2, which the
    // parent counts as a crash.
    const std::vector<Case> cases = readCases(corpus);
    auto it = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.id == id; });
    if (it == cases.end()) {
        std::fprintf(stderr, "no such case: %s\n", qPrintable(id));
        return 2;
    }
    const Case& c = *it;
    QString error;
    auto movie = loadSwfFile(c.swf, error);
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<SwfPlayer> player;
    // An unreadable movie leaves player null; each picture is then reported as skipped, with a
    // note giving the load error.
    if (movie)
        player = std::make_unique<SwfPlayer>(movie);
    if (player)
        player->setFolder(QFileInfo(c.swf).absolutePath());
    // Pictures in the order of the frames they are taken after.
    auto pictures = c.pictures;
    // Stable, so pictures due after the same frame keep their cases.tsv order; for example, with
    // 10 frames and triggers 0, 3 and 10, the picture due at frame 3 comes first, and the two due
    // at frame 10 keep their listed order.
    std::stable_sort(pictures.begin(), pictures.end(), [&](const auto& a, const auto& b) {
        auto at = [&](const Comparison& x) { return x.trigger > 0 ? x.trigger : c.frames; };
        return at(a.first) < at(b.first);
    });
    // Recorded input goes in before each frame, up to the next wait; the
    // first frame is already there, so its input goes in before its picture.
    std::vector<InputEvent> input;
    if (!c.input.isEmpty()) {
        QFile f(c.input);
        QString inputError;
        if (f.open(QIODevice::ReadOnly)) {
            // A script that fails to parse is reported on stderr and the case runs without input;
            // a file that cannot be opened is dropped silently.
            if (auto events = parseInputScript(f.readAll(), inputError))
                input = std::move(*events);
            else
                std::fprintf(stderr, "%s: input.json: %s\n", qPrintable(c.id), qPrintable(inputError));
        }
    }
    std::size_t nextInput = 0;
    // Each call applies events up to and including the next Wait, then stops; the following call
    // resumes after that Wait, so each tick receives one batch.
    auto feedInput = [&] {
        while (nextInput < input.size()) {
            const InputEvent& e = input[nextInput++];
            if (e.kind == InputEvent::Kind::Wait)
                break;
            applyInput(*player, e);
        }
    };
    if (player)
        feedInput();
    int frame = 1;
    for (const auto& [cmp, expectedPath] : pictures) {
        const int at = cmp.trigger > 0 ? cmp.trigger : c.frames;
        QImage ours;
        if (player) {
            // frame carries over between pictures; for example, with triggers 3 and 5, the first
            // picture ticks through frames 2 and 3 and the second through 4 and 5. A picture whose
            // frame has already passed shows the current state.
            while (frame < at) {
                feedInput();
                player->tick();
                ++frame;
            }
            QSize size = c.viewport.isEmpty() ? player->stageSize() : c.viewport;
            ours = QImage(size, QImage::Format_ARGB32_Premultiplied);
            player->render(ours, c.quality, c.viewport.isEmpty() ? 2 : 0);
        }
        Result r;
        if (!movie) {
            r.note = "unreadable: " + error;
        } else {
            r = compare(ours, QImage(expectedPath), cmp,
                        reportDir + "/diff/" + fileName(c.id) + "." + cmp.name + ".png");
        }
        // The columns match the report.tsv header written by runAll. The milliseconds are counted
        // from just after the movie was loaded and add up across this case's pictures.
        std::printf("%s\t%s\t%s\t%s\t%d\t%ld\t%lld\t%s\n", qPrintable(c.id), qPrintable(cmp.name),
                    c.script ? "yes" : "no",
                    !r.compared ? "skipped" : r.passed ? "pass" : "fail", r.maxDiff, r.outliers,
                    timer.elapsed(), qPrintable(r.note));
    }
    // Returns 0 even when pictures fail; a failure is reported only through the status column.
    return 0;
}

int runAll(const QString& corpus, const QString& reportDir, int jobs, const QString& filter,
           int timeoutSeconds) {
    std::vector<Case> cases = readCases(corpus);
    if (cases.empty()) {
        std::fprintf(stderr, "no cases in %s/cases.tsv\n", qPrintable(corpus));
        // A missing or empty cases.tsv ends the run with status 1 before any child starts.
        return 1;
    }
    if (!filter.isEmpty())
        std::erase_if(cases, [&](const Case& c) { return !c.id.contains(filter); });
    QDir().mkpath(reportDir + "/diff");
    // Old diff pictures are removed first, so the folder holds only this run's failures.
    for (const QString& old : QDir(reportDir + "/diff").entryList({"*.png"}))
        QFile::remove(reportDir + "/diff/" + old);

    struct Outcome {
        QString lines; // the child's report lines
        QString trouble; // crash, hang or sanitizer report
    };
    std::map<QString, Outcome> outcomes;
    // Pointers into cases stay valid because cases is not changed again until the report is
    // written.
    std::deque<const Case*> waiting;
    for (const Case& c : cases)
        waiting.push_back(&c);
    struct Running {
        const Case* c;
        std::unique_ptr<QProcess> process;
        QElapsedTimer started;
    };
    std::vector<Running> running;
    const QString self = QCoreApplication::applicationFilePath();
    while (!waiting.empty() || !running.empty()) {
        // Up to jobs children run at once, each one this same program started in --case mode.
        while (!waiting.empty() && int(running.size()) < jobs) {
            Running r{waiting.front(), std::make_unique<QProcess>(), {}};
            waiting.pop_front();
            r.process->start(self, {"--case", corpus, r.c->id, reportDir});
            r.started.start();
            running.push_back(std::move(r));
        }
        for (auto it = running.begin(); it != running.end();) {
            QProcess& p = *it->process;
            // A process may have finished while another one was waited for;
            // waiting on it again would then report a time-out.
            const bool done = p.state() == QProcess::NotRunning || p.waitForFinished(20) ||
                              p.state() == QProcess::NotRunning;
            // The time limit counts from the child's start. A running child costs up to 20 ms of
            // waiting per pass, which paces this loop.
            if (!done && it->started.elapsed() < timeoutSeconds * 1000) {
                ++it;
                continue;
            }
            Outcome& o = outcomes[it->c->id];
            if (!done) {
                // The hung child is killed and reaped before its output is read.
                p.kill();
                p.waitForFinished();
                o.trouble = QString("hang (over %1 s)").arg(timeoutSeconds);
            }
            o.lines = QString::fromUtf8(p.readAllStandardOutput());
            const QString err = QString::fromUtf8(p.readAllStandardError());
            // Any nonzero exit counts, including status 2 for an unknown case.
            if (o.trouble.isEmpty() && (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0))
                o.trouble = QString("crash (%1)").arg(p.exitStatus() == QProcess::CrashExit
                                                          ? QString("signal")
                                                          : QString::number(p.exitCode()));
            // Sanitizer text on stderr marks the case even when the child exited with 0.
            if (o.trouble.isEmpty() && (err.contains("runtime error:") || err.contains("Sanitizer")))
                o.trouble = "sanitizer report";
            if (!o.trouble.isEmpty())
                std::fprintf(stderr, "%s: %s\n%s", qPrintable(it->c->id), qPrintable(o.trouble),
                             qPrintable(err.right(4000)));
            it = running.erase(it);
        }
    }

    QFile report(reportDir + "/report.tsv");
    report.open(QIODevice::WriteOnly | QIODevice::Truncate);
    QTextStream out(&report);
    out << "case\tpicture\tscript\tstatus\tmax_diff\toutliers\tms\tnote\n";
    // Both counters are indexed by the script flag: 0 for cases without scripts, 1 for cases with
    // them.
    int total[2] = {0, 0}, passed[2] = {0, 0}, troubles = 0; // [script]
    for (const Case& c : cases) {
        const Outcome& o = outcomes[c.id];
        bool casePass = true, compared = false;
        // A crashed or hung case counts as compared and failed, and it gets a single line with -
        // as the picture.
        if (!o.trouble.isEmpty()) {
            ++troubles;
            casePass = false;
            compared = true;
            out << c.id << "\t-\t" << (c.script ? "yes" : "no") << "\t" << o.trouble << "\n";
        } else {
            // Skipped lines are still written, but the case passes only if every compared picture
            // passed.
            for (const QString& line : o.lines.split('\n', Qt::SkipEmptyParts)) {
                out << line << "\n";
                const QStringList cols = line.split('\t');
                if (cols.size() < 4 || cols[3] == "skipped")
                    continue;
                compared = true;
                casePass = casePass && cols[3] == "pass";
            }
        }
        if (!compared)
            continue; // no reference picture: not counted
        ++total[c.script];
        passed[c.script] += casePass;
    }
    // A total of zero gives a rate of 0, not a division by zero.
    auto rate = [](int p, int t) { return t ? 100.0 * p / t : 0.0; };
    const QString summary =
        QString("swf corpus: without scripts %1/%2 passed (%3 %), all %4/%5 passed (%6 %), "
                "%7 crashed or hung")
            .arg(passed[0]).arg(total[0]).arg(rate(passed[0], total[0]), 0, 'f', 1)
            .arg(passed[0] + passed[1]).arg(total[0] + total[1])
            .arg(rate(passed[0] + passed[1], total[0] + total[1]), 0, 'f', 1)
            .arg(troubles);
    QFile s(reportDir + "/summary.txt");
    if (s.open(QIODevice::WriteOnly | QIODevice::Truncate))
        s.write(summary.toUtf8() + "\n");
    std::printf("%s\nreport: %s/report.tsv\n", qPrintable(summary), qPrintable(reportDir));
    // The exit status reflects only crashes and hangs, not failed comparisons.
    return troubles == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // Child mode needs exactly these four arguments and gets a QGuiApplication; the parent mode
    // only needs a QCoreApplication.
    if (args.size() == 4 && args[0] == "--case") {
        QGuiApplication app(argc, argv);
        return runCase(args[1], args[2], args[3]);
    }
    QCoreApplication app(argc, argv);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: swf_corpus_runner CORPUS_DIR REPORT_DIR [--jobs N] "
                             "[--filter TEXT] [--timeout SECONDS]\n");
        return 2;
    }
    int jobs = 2, timeout = 60;
    QString filter;
    // Options are read in name-value pairs after the two folders; an unknown name is skipped along
    // with its value, and a name with no value after it is ignored. jobs and timeout are at least
    // 1, so --jobs 0 runs one job.
    for (int i = 2; i + 1 < args.size(); i += 2) {
        if (args[i] == "--jobs")
            jobs = std::max(1, args[i + 1].toInt());
        else if (args[i] == "--filter")
            filter = args[i + 1];
        else if (args[i] == "--timeout")
            timeout = std::max(1, args[i + 1].toInt());
    }
    return runAll(args[0], args[1], jobs, filter, timeout);
}
