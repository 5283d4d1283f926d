#include "app/SharedRoutines.h"

#include "LoopbackHttpServer.h"
#include "TempTree.h"
#include "platform/ProcessVolume.h"

#include <QSlider>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::LoopbackHttpServer;

TEST(SharedRoutines, FormatPlayTime) {
    const std::pair<int, const char*> cases[] = {
        {0, "00:00"},       {59, "00:59"},       {75, "01:15"},
        {3600, "1:00:00"},  {3725, "1:02:05"},   {36000, "10:00:00"},
        {-5, "59:55"},      {2147483647, "596523:14:07"}, {-2147483647 - 1, "45:52"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(FormatPlayTime(seconds), text) << seconds;
}

namespace {
struct Recorder : NavigationTarget {
    QStringList pages;
    void navigate(const QString& address) override { pages << address; }
};

LoopbackHttpServer::Response byPath(const std::string& path) {
    if (path == "/ok")
        return {200, "ok", {}};
    if (path == "/found")
        return {302, "", {}};
    return {404, "", {}};
}
} // namespace

TEST(SharedRoutines, ReachableMeansAFinal200Or302) {
    LoopbackHttpServer server([](const std::string&, const std::string& p) { return byPath(p); });
    const QString hostPort = QStringLiteral("127.0.0.1:%1").arg(server.port());
    EXPECT_TRUE(IsUrlReachable("http://" + hostPort + "/ok"));
    EXPECT_TRUE(IsUrlReachable(hostPort + "/ok"));          // the scheme is added
    EXPECT_TRUE(IsUrlReachable("HTTP://" + hostPort + "/ok")); // and not added twice
    EXPECT_TRUE(IsUrlReachable("http://" + hostPort + "/found"));
    EXPECT_FALSE(IsUrlReachable("http://" + hostPort + "/missing"));
    // A secure address is probed as it stands: no "http://" in front of it.
    // Nothing speaks TLS here, so the answer is false, but for the right reason.
    EXPECT_FALSE(IsUrlReachable("HTTPS://" + hostPort + "/ok"));
    EXPECT_EQ(server.requestCount(), 5); // the TLS attempt never reached HTTP
}

TEST(SharedRoutines, NavigationFallsBackAfterOneOrTwoProbes) {
    LoopbackHttpServer server([](const std::string&, const std::string& p) { return byPath(p); });
    const QString ok = QString::fromStdString(server.url("/ok"));
    const QString missing = QString::fromStdString(server.url("/missing"));
    Recorder pane;
    NavigateOrFallback(pane, ok, "/offline.htm");
    NavigateOrFallback(pane, missing, "/offline.htm");
    EXPECT_EQ(server.requestCount(), 2);
    NavigateWithRetry(pane, missing, "/mp3.htm");
    EXPECT_EQ(server.requestCount(), 4);
    NavigateWithRetry(pane, ok, "/mp3.htm");
    EXPECT_EQ(server.requestCount(), 5);
    EXPECT_EQ(pane.pages, QStringList({ok, "/offline.htm", "/mp3.htm", ok}));
}

TEST(SharedRoutines, SystemVolumeOnTheTrackBar) {
    QSlider bar(Qt::Vertical);
    auto& volume = ProcessVolume::instance();
    const struct {
        std::uint32_t value;
        int position, tag;
    } cases[] = {{0xffffffffu, 0, 255}, {0x0000ffffu, 255, 0}, {0x80ff0000u, 127, 128}};
    for (const auto& c : cases) {
        volume.setValue(c.value);
        LoadSystemVolume(bar);
        EXPECT_EQ(bar.maximum(), 255);
        EXPECT_EQ(bar.value(), c.position);
        EXPECT_EQ(bar.property("tag").toInt(), c.tag);
    }
    volume.setValue(0xffffffffu);
}

TEST(SharedRoutines, CreateEmptyFileEmptiesOrThrows) {
    kavimo::test::TempTree tree;
    const QString file = tree.write("a.ini", "old");
    CreateEmptyFile(file);
    EXPECT_EQ(kavimo::test::TempTree::read(file), "");
    EXPECT_THROW(CreateEmptyFile(tree.path("no/such/folder/a.ini")), std::runtime_error);
}

TEST(SharedRoutines, PlayerCheckFailuresMeanUnavailable) {
    setPlayerControlCheck([] { return true; });
    EXPECT_TRUE(IsFlashAvailable());
    setPlayerControlCheck([]() -> bool { throw std::runtime_error("no player"); });
    EXPECT_FALSE(IsFlashAvailable());
    setPlayerControlCheck({});
    EXPECT_FALSE(IsFlashAvailable());
}
