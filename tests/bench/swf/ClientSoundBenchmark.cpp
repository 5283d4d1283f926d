// A stream-sound movie played by the client's animation player through its
// audio output (the null driver unless KAVIMO_AUDIO_OUTPUT names another):
// how far the frame on show drifts from the wall clock the driver plays by,
// against the same movie's frames without sound (its own frame clock),
// measured in the same run. The sound lays out 10 frames a second while the
// header claims 30, so a picture that did not follow the sound would run
// three times too fast.
//
//   bench_swf_client_sound [SECONDS]
#include "SoundWriter.h"
#include "SwfWriter.h"
#include "platform/gui/SwfAnimationMovie.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QThread>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace kavimo;
namespace w = swf::writer;

namespace {

constexpr int kRate = 44100;
constexpr int kFps = 10;

QByteArray movieBytes(int frames, bool withSound) {
    swf::SoundStreamHeadTag head;
    head.playback = {swf::SoundPcmLittle, 3, true, false};
    head.stream = head.playback;
    head.samplesPerBlock = kRate / kFps;
    QByteArray tags;
    if (withSound)
        tags += w::tag(swf::TagSoundStreamHead, w::soundStreamHead(head));
    const QByteArray block(2 * (kRate / kFps), '\0');
    for (int f = 0; f < frames; ++f) {
        if (withSound)
            tags += w::tag(swf::TagSoundStreamBlock, w::soundStreamBlock(block), true);
        tags += w::tag(1, {}); // ShowFrame
    }
    // Without sound the header's rate is the sound's, so both play alike.
    return w::movie(tags, std::uint16_t(frames), 10, swf::Compression::None, {0, 2000, 0, 2000},
                    std::uint16_t((withSound ? 30 : kFps) * 256));
}

struct Figures {
    double startFrames = 0;  // where the picture stood against the wall after 1 s
    double driftFrames = 0;  // how that moved by the end
    double jitterFrames = 0; // the largest step away from the line between
};

Figures play(const QString& path, int seconds) {
    QNetworkAccessManager network;
    SwfAnimationMovie movie(path, QString(), network, false);
    while (movie.readyState() != 4)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QElapsedTimer wall;
    wall.start();
    std::vector<std::pair<double, double>> samples; // seconds, frame offset from the wall
    while (wall.elapsed() < seconds * 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
        const double t = double(wall.nsecsElapsed()) / 1e9;
        samples.emplace_back(t, movie.currentFrame() - t * kFps);
    }
    // The offsets are whole frames less the wall's fraction: averaged over
    // the second after the first, and over the last one.
    const double tEnd = samples.back().first;
    auto mean = [&](double from, double to) {
        double sum = 0;
        int n = 0;
        for (const auto& [t, off] : samples)
            if (t >= from && t < to) {
                sum += off;
                ++n;
            }
        return n ? sum / n : 0.0;
    };
    Figures f;
    const double early = mean(1.0, 2.0), late = mean(tEnd - 1.0, tEnd + 1.0);
    f.startFrames = early;
    f.driftFrames = late - early;
    for (const auto& [t, off] : samples) {
        if (t < 1.5)
            continue;
        const double line = early + (late - early) * (t - 1.5) / std::max(1e-9, tEnd - 2.0);
        f.jitterFrames = std::max(f.jitterFrames, std::abs(off - line));
    }
    return f;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C"); // libmpv wants it
    if (qEnvironmentVariableIsEmpty("KAVIMO_AUDIO_OUTPUT"))
        qputenv("KAVIMO_AUDIO_OUTPUT", "null");
    const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
    const int frames = (seconds + 5) * kFps;
    QTemporaryDir dir;
    auto write = [&](const char* name, bool withSound) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly))
            std::exit(1);
        out.write(movieBytes(frames, withSound));
        return path;
    };
    const Figures sound = play(write("sound.swf", true), seconds);
    const Figures clock = play(write("clock.swf", false), seconds);
    std::printf("%d s at %d frames a second\n", seconds, kFps);
    std::printf("following the sound: behind the wall %.2f frames early on, drift %+.2f frames, "
                "jitter %.2f frames\n",
                -sound.startFrames, sound.driftFrames, sound.jitterFrames);
    std::printf("frame clock alone:   behind the wall %.2f frames early on, drift %+.2f frames, "
                "jitter %.2f frames\n",
                -clock.startFrames, clock.driftFrames, clock.jitterFrames);
    return 0;
}
