#include "platform/net/Navigation.h"

#include "LoopbackHttpServer.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace kavimo;
using kavimo::test::LoopbackHttpServer;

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

TEST(Navigation, ReachableMeansAFinal200Or302) {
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

TEST(Navigation, NavigationFallsBackAfterOneOrTwoProbes) {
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
