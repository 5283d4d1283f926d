// One tick of the play-list timer (a video playing, the seek bar, the time
// and the loaded part updated) on the real transport bar, with a catalog of
// 1,000,000 entries loaded; and the next-programme step the tick takes at
// the end of a programme. Printed against a QLabel::setText and an empty
// timer dispatch measured in the same run.
#include "CatalogGenerator.h"
#include "PlaybackFakes.h"
#include "catalog/CatalogLoader.h"
#include "catalog/CatalogModel.h"
#include "catalog/CatalogNavigator.h"
#include "playback/MediaPlayerHolder.h"
#include "playback/PlayController.h"
#include "playback/PlayList.h"
#include "playback/TransportController.h"
#include "ui/PlayerPage.h"
#include "ui/TransportBar.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

using namespace kavimo;
using namespace kavimo::test;

namespace {

struct Host : catalog::CatalogHost {
    PlayController* player = nullptr;
    void playItem(const ContentItemPtr& item) override { player->playItem(item, 22); }
    void ShowInfoMessage(const QString&) override {}
};

template <class F>
double microsecondsEach(int rounds, F&& f) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < rounds; ++i)
        f(i);
    return clock.nsecsElapsed() / 1000.0 / rounds;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int entries = argc > 1 ? std::atoi(argv[1]) : 1000000;

    QTemporaryDir dir;
    const QString catalogFile = dir.filePath("catalog.xml");
    if (!catalog::bench::writeCatalog(catalogFile, catalog::bench::Shape::Folders, entries)) {
        std::fprintf(stderr, "cannot write the catalog\n");
        return 1;
    }
    catalog::CatalogModel model;
    QElapsedTimer loadClock;
    loadClock.start();
    catalog::CatalogLoader::loadFile(model, catalogFile);
    std::printf("catalog: %d nodes loaded in %.0f ms\n", model.count(),
                double(loadClock.elapsed()));

    FakeSurface movie;
    auto* stage = new QWidget;
    PlayerPage page(stage, movie);
    page.resize(800, 500);
    page.show();
    FakeEngine engine;
    engine.percent = 40;
    MediaPlayerHolder audio([] { return std::make_unique<FakeAudioDevice>(); });
    const QString folder = dir.path() + QLatin1Char('/');
    PlayController player(PlaySettings{folder, folder, folder, "http://dl.test/",
                                       "127.0.0.1:1/", folder + "mp3.htm"},
                          page, audio, engine);
    Host host;
    host.player = &player;
    catalog::CatalogNavigator navigator(model, host, folder);
    PlayList list(model, navigator, host, page, page.transportBar(), folder + "local.ini", "0");
    FakeAnimation animation;
    FakeVideo video;
    video.duration = 3600;
    TransportController transport(player, list, navigator, {animation, video, audio}, engine,
                                  page.transportBar());

    // A video in the middle of the catalog plays.
    int node = model.count() / 2;
    while (model.hasChildren(node) || model.isFolder(node))
        ++node;
    model.select(node);
    navigator.tv1Click();
    app.processEvents();

    const int rounds = 20000;
    const double tick = microsecondsEach(rounds, [&](int i) {
        video.position = i % 3600; // the time and the thumb change every tick
        transport.TimerPlayListTimer();
    });
    QLabel label;
    label.show();
    const double setText = microsecondsEach(rounds, [&](int i) {
        label.setText(QString::number(i % 3600) + QStringLiteral("/3600"));
    });
    // An empty slot reached through the event loop, as a timer tick is.
    int dispatched = 0;
    QTimer timer;
    timer.setInterval(0);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++dispatched == rounds)
            timer.stop();
    });
    QElapsedTimer clock;
    clock.start();
    timer.start();
    while (timer.isActive())
        app.processEvents();
    const double emptyDispatch = clock.nsecsElapsed() / 1000.0 / rounds;

    // The end of a programme: the step to the next one in loop mode
    // (playItem included).
    const int endRounds = 2000;
    const double endTick = microsecondsEach(endRounds, [&](int) {
        video.state = 0;
        transport.TimerPlayListTimer();
        video.state = 1;
    });
    app.processEvents();

    std::printf("poll tick (video playing):       %8.2f us\n", tick);
    std::printf("poll tick at a programme's end:  %8.2f us (next programme started)\n", endTick);
    std::printf("reference QLabel::setText:       %8.2f us\n", setText);
    std::printf("reference empty timer dispatch:  %8.2f us\n", emptyDispatch);
    std::printf("tick / setText: %.1f   tick / empty dispatch: %.1f   (target: tick < 1000 us)\n",
                tick / setText, tick / emptyDispatch);
    return 0;
}
