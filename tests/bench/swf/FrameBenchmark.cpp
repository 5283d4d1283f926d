// Time to advance and draw one frame of the corpus's 550 x 400 animations,
// at low and at high quality, against a reference measured in the same run:
// filling the same image with one colour through the painter.
//
//   bench_swf_frames [CORPUS_DIR] [FRAMES_PER_MOVIE]
#include "swfrender/SwfPlayer.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace kavimo::swf;

namespace {

// Upper middle for an even count; 0 for no values.
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Index floor(p * n), clamped to the last element: for 30 frames at p 0.9, index 27, the 28th
// smallest.
double percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// One per kept movie; each list holds framesPerMovie times, in order of the frames.
struct MovieTimes {
    QString name;
    std::vector<double> low, high; // ms per frame
};

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Without an argument, the corpus folder fixed when the bench was built.
    const QString corpus = argc > 1 ? argv[1] : QStringLiteral(KAVIMO_SWF_CORPUS);
    const int framesPerMovie = argc > 2 ? std::max(1, atoi(argv[2])) : 30;

    std::vector<MovieTimes> movies;
    QDirIterator it(corpus, {"*.swf"}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QString error;
        auto movie = loadSwfFile(path, error);
        // Movies that fail to load or are not 550 x 400 are skipped without a message.
        if (!movie || movie->header.widthPixels() != 550 || movie->header.heightPixels() != 400)
            continue;
        MovieTimes t;
        t.name = QDir(corpus).relativeFilePath(path);
        for (RenderQuality quality : {RenderQuality::Low, RenderQuality::High}) {
            // A fresh player for each quality, so both qualities time the same frames from the
            // start.
            SwfPlayer player(movie);
            QImage image(player.stageSize(), QImage::Format_ARGB32_Premultiplied);
            // Untimed: it leaves the first frame's character loading out of the figures.
            player.render(image, quality, 2); // the first frame reads its characters
            for (int f = 0; f < framesPerMovie; ++f) {
                QElapsedTimer timer;
                timer.start();
                // Each timed step advances one frame and draws it, so both costs are counted
                // together.
                player.tick();
                player.render(image, quality, 2);
                (quality == RenderQuality::Low ? t.low : t.high).push_back(timer.nsecsElapsed() / 1e6);
            }
        }
        movies.push_back(std::move(t));
    }
    if (movies.empty()) {
        std::printf("no 550 x 400 movies under %s\n", qPrintable(corpus));
        return 0;
    }

    // Reference: one painter fill of the same image, the least a frame costs.
    std::vector<double> fills;
    QImage image(550, 400, QImage::Format_ARGB32_Premultiplied);
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer timer;
        timer.start();
        QPainter p(&image);
        // The colour changes every pass (red 0 to 199), so no two fills are the same.
        p.fillRect(image.rect(), QColor(i, 100, 200));
        p.end();
        fills.push_back(timer.nsecsElapsed() / 1e6);
    }

    // low and high pool every frame of every movie; movieLow and movieHigh hold one median per
    // movie, so long movies weigh no more than short ones there.
    std::vector<double> low, high, movieLow, movieHigh;
    for (const MovieTimes& m : movies) {
        low.insert(low.end(), m.low.begin(), m.low.end());
        high.insert(high.end(), m.high.begin(), m.high.end());
        movieLow.push_back(median(m.low));
        movieHigh.push_back(median(m.high));
    }
    const double fill = median(fills);
    std::printf("550x400 movies: %zu, %d frames each\n", movies.size(), framesPerMovie);
    std::printf("reference (one full fill): %.3f ms\n", fill);
    std::printf("low quality:  median %.2f ms per frame, p90 %.2f ms (%.0fx the fill)\n",
                median(low), percentile(low, 0.9), median(low) / fill);
    std::printf("high quality: median %.2f ms per frame, p90 %.2f ms (%.0fx the fill)\n",
                median(high), percentile(high, 0.9), median(high) / fill);
    std::printf("median of the movies' medians: low %.2f ms, high %.2f ms\n", median(movieLow),
                median(movieHigh));
    // Slowest first by high-quality median; at most eight are listed.
    std::sort(movies.begin(), movies.end(), [](const MovieTimes& a, const MovieTimes& b) {
        return median(a.high) > median(b.high);
    });
    std::printf("slowest movies (median ms per frame, low / high):\n");
    for (std::size_t i = 0; i < std::min<std::size_t>(8, movies.size()); ++i)
        std::printf("  %7.2f / %7.2f  %s\n", median(movies[i].low), median(movies[i].high),
                    qPrintable(movies[i].name));
    return 0;
}
