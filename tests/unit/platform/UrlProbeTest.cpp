/*
 * Tests probeUrlStatus, which gives the final HTTP status after following redirects and 0 when no
 * answer comes.
 */
#include "platform/net/UrlProbe.h"

#include "LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using kavimo::probeUrlStatus;
using kavimo::test::LoopbackHttpServer;
using kavimo::test::SilentServer;

namespace {
LoopbackHttpServer::Response answer(const std::string& path) {
    if (path == "/ok")
        return {200, std::string(1 << 20, 'x'), {}};
    if (path == "/found")
        return {302, "", {}}; // no Location: the final status stays 302
    if (path == "/moved")
        return {301, "", {{"Location", "/ok"}}};
    if (path == "/to-missing")
        return {302, "", {{"Location", "/missing"}}};
    if (path == "/error")
        return {500, "", {}};
    return {404, "", {}};
}
} // namespace

TEST(UrlProbe, ReportsTheFinalStatusAfterRedirects) {
    LoopbackHttpServer server([](const std::string&, const std::string& path) { return answer(path); });
    // /moved leads to /ok, so its final status is 200; /to-missing ends at 404 the same way.
    struct Case {
        const char* path;
        long status;
    } cases[] = {{"/ok", 200},    {"/found", 302},      {"/moved", 200},
                 {"/missing", 404}, {"/to-missing", 404}, {"/error", 500}};
    for (const Case& c : cases)
        EXPECT_EQ(probeUrlStatus(QString::fromStdString(server.url(c.path))), c.status) << c.path;
}

TEST(UrlProbe, NoAnswerIsZero) {
    // Port 1 on loopback refuses the connection; unparsable and empty addresses also give 0.
    EXPECT_EQ(probeUrlStatus("http://127.0.0.1:1/"), 0); // refused
    EXPECT_EQ(probeUrlStatus("not an address"), 0);
    EXPECT_EQ(probeUrlStatus(""), 0);
}

TEST(UrlProbe, ASilentServerCostsAtMostTheTotalTimeOut) {
    SilentServer server;
    QElapsedTimer timer;
    timer.start();
    // With the time-out pair {3000, 1500}, a server that accepts but never replies must cost under
    // 3 s in total.
    EXPECT_EQ(probeUrlStatus(QStringLiteral("http://127.0.0.1:%1/").arg(server.port()),
                             {3000, 1500}),
              0);
    EXPECT_LT(timer.elapsed(), 3000);
}
