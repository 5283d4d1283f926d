// Prints, measured in one run:
//  - load-to-first-frame of a local Flash video through the player control,
//    against a bare libmpv program on the same file (target: at most 1.3x);
//  - CPU taken while a video stands paused and while the control is idle
//    (target: under 1 % of one core), with the bare program paused beside it.
#include "BareMpvReference.h"

#include "FakeDeliveryEngine.h"
#include "platform/ExternalCall.h"
#include "platform/gui/FlashControl.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "ui/FlashMovieControl.h"
#include "ui/PlayerPage.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

// An odd count, so the median in median() is a real middle run: of 15 sorted times it is the one
// at index 7.
constexpr int kRuns = 15;
// Length of each CPU window; a figure is CPU seconds over it times 100, so 0.03 s used in 5 s
// reads as 0.6 %.
constexpr double kCpuSeconds = 5.0;

// Adds user and system time of this process; seconds and microseconds are summed separately, so a
// microsecond total above 1e6 still comes out right after the division.
double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Waits by running a nested event loop, so timers, signals and repaints keep being handled during
// the wait, unlike a plain sleep.
void runFor(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Runs the event loop (sleeping, not spinning) until done or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    // Checks every 10 ms. The check before exec skips the loop when the condition already holds,
    // and the final call tells a met condition from a timeout.
    poll.start(10);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}

// Takes a copy so the caller's order is untouched; for an even count it returns the upper middle
// (index 2 of 4), and 0 when empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// Ten seconds of a 640x480 test pattern at 25 fps with a 440 Hz tone, a key frame every 50 frames
// (2 s); ffmpeg gets up to 300000 ms, and false means a timeout or a nonzero exit.
bool makeVideo(const QString& file, const QString& codec) {
    QStringList args = {"-v", "error", "-y", "-f", "lavfi", "-i",
                        "testsrc=size=640x480:rate=25:duration=10", "-f", "lavfi", "-i",
                        "sine=frequency=440:duration=10", "-c:v", codec};
    if (codec == "libx264")
        args << "-preset" << "veryfast" << "-pix_fmt" << "yuv420p";
    args << "-g" << "50" << "-c:a" << "libmp3lame" << "-b:a" << "64k" << file;
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

QString flashVars(const QString& file) {
    return "file=" + file +
           "&overstretch=true&showdigits=true&autostart=true&showplayerbar=true"
           "&callback=true&enablejs=true&streamscript=http://";
}

// Strips the number tags from the reply; toInt gives 0 for anything that is not a number, so a
// missing reply never reads as state 1 or 2.
int playState(kavimo::FlashControl& control) {
    QString reply = control.CallFunction(R"(<invoke name="getPlayState"></invoke>)");
    reply.remove("<number>").remove("</number>");
    return reply.toInt();
}

} // namespace

int main(int argc, char** argv) {
    // Falls back to the offscreen platform only when neither a platform nor a display is set, so
    // the bench runs headless; audio likewise defaults to the null output.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("KAVIMO_AUDIO_OUTPUT"))
        qputenv("KAVIMO_AUDIO_OUTPUT", "null");
    QApplication app(argc, argv);
    // Set after QApplication exists, which may change the locale from the environment; libmpv
    // needs the C numeric locale.
    std::setlocale(LC_NUMERIC, "C");

    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    const QString h264 = folder + "h264.flv";
    const QString sorenson = folder + "sorenson.flv";
    if (!makeVideo(h264, "libx264") || !makeVideo(sorenson, "flv")) {
        std::fprintf(stderr, "ffmpeg could not make the test videos\n");
        return 1;
    }

    // The programme starts the way a click starts it: playItem on the player
    // page, from a copy in the cache folder.
    auto* ownedControl = new kavimo::FlashControl;
    kavimo::FlashControl& control = *ownedControl;
    kavimo::FlashMovieControl movie(control);
    kavimo::PlayerPage page(ownedControl, movie);
    kavimo::MediaPlayerHolder audio;
    // Every programme of the benchmark is a local copy; the engine refuses.
    kavimo::test::FakeDeliveryEngine engine;
    engine.accept = false;
    kavimo::PlayController player({folder, folder + "cache/", folder + "dl/", "http://dl.invalid/",
                                   "http://127.0.0.1:1/Mp3", folder + "mp3.htm"},
                                  page, audio, engine);
    // The copies sit under 22/<id>.flv, matching the ids "1" and "2" and the 22 that
    // controlFirstFrame passes to playItem, so playItem finds a local copy.
    QDir().mkpath(folder + "cache/22");
    QFile::copy(h264, folder + "cache/22/1.flv");
    QFile::copy(sorenson, folder + "cache/22/2.flv");
    if (!control.isPlayerAvailable()) {
        std::fprintf(stderr, "mpv cannot be started\n");
        return 1;
    }
    control.setProgramFolder(folder);
    // The 320x240 part matches the size the bare reference draws at.
    page.resize(211 + 320, 240 + 50);
    page.show();
    int framesDrawn = 0;
    QObject::connect(&control, &kavimo::FlashControl::videoFrameDrawn, [&] { ++framesDrawn; });

    // Loads the blank movie, lets it settle for 150 ms, then times from just before playItem to
    // the first videoFrameDrawn. Returns -1 if no frame arrives within 20 s; such a run sorts
    // first in the median.
    auto controlFirstFrame = [&](const QString& file) {
        control.setMovie(folder + "flvplayer.swf?file=0.swf");
        runFor(150);
        framesDrawn = 0;
        QElapsedTimer clock;
        clock.start();
        double elapsed = -1;
        QEventLoop loop;
        auto first = QObject::connect(&control, &kavimo::FlashControl::videoFrameDrawn, &loop, [&] {
            // Keeps only the first frame's time, even if more frames arrive before the loop
            // returns.
            if (elapsed < 0)
                elapsed = clock.nsecsElapsed() / 1e6;
            loop.quit();
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        auto item = std::make_shared<kavimo::ContentItem>();
        item->id = file == h264 ? "1" : "2";
        item->type = "4";
        player.playItem(item, 22);
        // A frame drawn during playItem itself would already have called quit, so the loop is
        // entered only when none has been drawn yet.
        if (framesDrawn == 0)
            loop.exec();
        // Dropped before the blank movie loads, so later frames no longer write to this call's
        // locals.
        QObject::disconnect(first);
        // Nothing plays on while the reference is measured.
        control.setMovie(folder + "flvplayer.swf?file=0.swf");
        return elapsed;
    };

    std::printf("playItem of a cached video to its first frame, 640x480 FLV drawn at 320x240, median of %d runs\n", kRuns);
    {
        // Kept alive past the timing loop, because the paused CPU reference below uses it too.
        BareMpvReference bare;
        for (const auto& [name, file] : {std::pair{"H.264", h264}, std::pair{"Sorenson", sorenson}}) {
            // Warm-up runs of both; their results are discarded.
            bare.loadToFirstFrame(file, 320, 240); // warm caches
            controlFirstFrame(file);
            std::vector<double> ours, reference;
            // Alternate which goes first, so neither always finds the caches warmer.
            for (int i = 0; i < kRuns; ++i) {
                if (i % 2 == 0) {
                    reference.push_back(bare.loadToFirstFrame(file, 320, 240));
                    ours.push_back(controlFirstFrame(file));
                } else {
                    ours.push_back(controlFirstFrame(file));
                    // Gives the control's blank-movie load time to settle before the reference
                    // starts.
                    runFor(150);
                    reference.push_back(bare.loadToFirstFrame(file, 320, 240));
                }
            }
            if (qEnvironmentVariableIsSet("KAVIMO_BENCH_VERBOSE")) {
                for (int i = 0; i < kRuns; ++i)
                    std::printf("    run %d: control %.1f ms, bare %.1f ms\n", i, ours[i], reference[i]);
            }
            // A zero reference median prints a ratio of 0.00 rather than dividing by zero.
            const double o = median(ours), r = median(reference);
            std::printf("  %-8s  playItem %7.1f ms   bare libmpv %7.1f ms   ratio %.2fx (target <= 1.30)\n",
                        name, o, r, r > 0 ? o / r : 0.0);
        }
        std::printf("\nCPU, percent of one core over %.0f s\n", kCpuSeconds);
        const double barePaused = bare.pausedCpu(h264, kCpuSeconds);
        std::printf("  bare libmpv, H.264 paused          %6.2f %%\n", barePaused);
    }

    // Paused: the control on a paused video, the event loop running.
    control.setFlashVars(flashVars(h264));
    control.setMovie(folder + "flvplayer.swf");
    waitFor([&] { return playState(control) == 1; }, 20000);
    // Lets playback run a second before the playpause event toggles it to paused.
    runFor(1000);
    control.CallFunction(
        R"(<invoke name="sendEvent"><arguments><string>playpause</string></arguments></invoke>)");
    waitFor([&] { return playState(control) == 2; }, 20000);
    runFor(1000);
    // Counts the whole process's CPU while the event loop sits on the paused video.
    double cpu0 = cpuSeconds();
    runFor(int(kCpuSeconds * 1000));
    const double paused = (cpuSeconds() - cpu0) / kCpuSeconds * 100.0;
    std::printf("  control, H.264 paused              %6.2f %%   (target < 1 %%)\n", paused);

    // Idle: the blank movie, nothing to play.
    control.setMovie(folder + "flvplayer.swf?file=0.swf");
    // Lets the blank movie settle before the idle window.
    runFor(1000);
    cpu0 = cpuSeconds();
    runFor(int(kCpuSeconds * 1000));
    const double idle = (cpuSeconds() - cpu0) / kCpuSeconds * 100.0;
    std::printf("  control, idle (blank movie)        %6.2f %%   (target < 1 %%)\n", idle);
    return 0;
}
