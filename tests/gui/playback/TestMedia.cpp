/*
 * Builds a set of short test media files once per process with the ffmpeg command-line tool, plus
 * a blank player movie, and hands out their paths through one shared TestMedia. make() creates a
 * temporary folder, runs ffmpeg three times from synthetic lavfi sources, and writes flvplayer.swf
 * next to the results. get() keeps that result in a function-local static, so the work happens on
 * the first call only. Once one ffmpeg run fails, the later ones are skipped and its error text
 * stays in error. prepareMpvForTests and flashVarsFor are small helpers for the playback tests.
 */
#include "TestMedia.h"

#include "swf/BlankMovie.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <clocale>
#include <memory>

namespace kavimo::test {

namespace {

// Runs ffmpeg with errors-only logging and -y so existing outputs are overwritten, and waits up to
// 120 s. A timeout, a process that never starts or a non-zero exit code returns false, with
// whatever ffmpeg wrote to standard error in error.
bool runFfmpeg(const QStringList& arguments, QString& error) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        error = QString::fromLocal8Bit(ffmpeg.readAllStandardError());
        return false;
    }
    return true;
}

// Two synthetic inputs, both 4 s long: a 160x120 test pattern at 25 fps as input 0, and a 440 Hz
// sine at 44.1 kHz as input 1.
QStringList videoInputs() {
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=160x120:rate=25:duration=4"), QStringLiteral("-f"),
            QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("sine=frequency=440:duration=4:sample_rate=44100")};
}

TestMedia make() {
    // Static so the folder outlives make() and every later get(); QTemporaryDir removes it when
    // static objects are destroyed at process exit.
    static QTemporaryDir dir;
    TestMedia media;
    // The trailing slash lets file names be appended directly.
    media.folder = dir.path() + QLatin1Char('/');
    media.sorensonFlv = media.folder + QStringLiteral("sorenson.flv");
    media.h264Flv = media.folder + QStringLiteral("h264.flv");
    media.mp3 = media.folder + QStringLiteral("tone.mp3");
    const QStringList mp3Audio = {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                  QStringLiteral("-b:a"), QStringLiteral("64k")};
    // The && chain short-circuits: an invalid folder runs no ffmpeg and leaves error empty, and
    // the first failing run stops the rest. -g 25 at 25 fps gives one keyframe per second.
    media.ok =
        dir.isValid() &&
        runFfmpeg(videoInputs() + QStringList{QStringLiteral("-c:v"), QStringLiteral("flv"),
                                              QStringLiteral("-g"), QStringLiteral("25")} +
                      mp3Audio + QStringList{media.sorensonFlv},
                  media.error) &&
        runFfmpeg(videoInputs() +
                      QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                  QStringLiteral("-preset"), QStringLiteral("ultrafast"),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                  QStringLiteral("-g"), QStringLiteral("25")} +
                      mp3Audio + QStringList{media.h264Flv},
                  media.error) &&
        runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:duration=3:sample_rate=44100")} +
                      mp3Audio + QStringList{media.mp3},
                  media.error);
    // The movie is written whatever ok says, and a failed open simply writes nothing, so ok
    // reflects only the ffmpeg runs.
    QFile movie(media.folder + QStringLiteral("flvplayer.swf"));
    if (movie.open(QIODevice::WriteOnly))
        movie.write(swf::makeBlankMovie(400, 300, 12 * 256, 0));
    return media;
}

} // namespace

const TestMedia& TestMedia::get() {
    // Initialised once on the first call, with the thread-safe static initialisation of C++11;
    // every later call returns the same object, even when ok is false.
    static const TestMedia media = make();
    return media;
}

void prepareMpvForTests() {
    // Only the LC_NUMERIC category changes, so numbers are formatted and parsed with a dot as the
    // decimal separator.
    std::setlocale(LC_NUMERIC, "C");
    // qputenv affects this process and any child process started after it.
    qputenv("KAVIMO_AUDIO_OUTPUT", "null");
}

QString flashVarsFor(const QString& source) {
    return QStringLiteral("file=") + source +
           QStringLiteral("&overstretch=true&showdigits=true&autostart=true&showplayerbar=true"
                          "&callback=true&enablejs=true&streamscript=http://");
}

} // namespace kavimo::test
