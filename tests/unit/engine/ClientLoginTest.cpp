/*
 * Tests the client login request: the address it builds from a client id and a site, and the
 * result codes for an accepted, a refused and an unreachable site. It also checks that a stalled
 * site is ended by its time-out, or at once by abortLogins.
 */
#include "ClientLogin.h"
#include "ContentServer.h"
#include "EngineTestSupport.h"
#include "kavimoreta.h"

#include <future>
#include <gtest/gtest.h>

using namespace kavimo::test;
using kavimo::engine::clientLogin;
using kavimo::engine::LoginLimits;

namespace {

TEST(ClientLogin, AddressForm)
{
    EXPECT_EQ(kavimo::engine::loginAddress(35825524, "http://site.example"),
              "http://site.example/client/login?clientid=35825524");
    // Trailing slashes of the site are dropped before the fixed path is added, and a negative id
    // is written with its sign.
    EXPECT_EQ(kavimo::engine::loginAddress(-7, "http://site.example/base//"),
              "http://site.example/base/client/login?clientid=-7");
}

TEST(ClientLogin, OneRequestAndItsAnswer)
{
    ContentServer server;
    Resource ok;
    ok.body = std::make_shared<const std::string>("welcome");
    server.put("/client/login?clientid=35825524", ok);
    Resource refused;
    refused.failStatus = 403;
    // A failCount of -1 makes the 403 answer last for every request.
    refused.failCount = -1;
    server.put("/client/login?clientid=9", refused);

    // url("") is the bare server address, the site that the login path is added to.
    EXPECT_EQ(clientLogin(35825524, server.url("").c_str()), KAVIMORETA_OK);
    EXPECT_EQ(clientLogin(9, server.url("").c_str()), KAVIMORETA_E_NETWORK);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].path, "/client/login?clientid=35825524");
    // After stop the port no longer answers, and that also reads as a network error.
    server.stop();
    EXPECT_EQ(clientLogin(1, server.url("").c_str()), KAVIMORETA_E_NETWORK);
}

TEST(ClientLogin, StalledSiteIsBoundedAndAbortable)
{
    ContentServer server;
    Resource stalled;
    // The server holds back its headers on each of the first 100 answers.
    stalled.stallCount = 100;
    stalled.stallBeforeHeaders = true;
    server.put("/client/login?clientid=1", stalled);

    // The total time-out ends it.
    EXPECT_EQ(clientLogin(1, server.url("").c_str(), LoginLimits{1s, 200ms}), KAVIMORETA_E_NETWORK);

    // Shut-down ends it at once, long before its own time-out.
    auto login = std::async(std::launch::async, [&] { return clientLogin(1, server.url("").c_str(), LoginLimits{60s, 60s}); });
    // Two recorded requests mean that both the earlier timed-out login and this one reached the
    // server, so the abort hits a login that is still waiting.
    ASSERT_TRUE(waitUntil([&] { return server.requests().size() == 2; }));
    kavimo::engine::abortLogins();
    ASSERT_EQ(login.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(login.get(), KAVIMORETA_E_ABORTED);
}

} // namespace
