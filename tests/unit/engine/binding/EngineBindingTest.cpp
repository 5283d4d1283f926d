/*
 * Tests the glue between the delivery engine and the client. It covers turning a stream number
 * into a download-progress query and deciding when a report finishes the current item. It also
 * covers the EngineBinding, which resolves addresses, fills caller buffers and hands engine
 * reports to the Qt thread that owns it. The server-backed tests share a fixture that redirects
 * the cache folder to a fresh temporary directory. The login tests check that TClientLogin runs
 * its call once on a thread of its own and that dropping its handle waits for that thread.
 */
#include "ContentServer.h"
#include "FakeDeliveryEngine.h"
#include "delivery/ContentAddress.h"
#include "delivery/EngineBinding.h"
#include "delivery/TClientLogin.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

using namespace kavimo;

namespace {

// Builds one QCoreApplication on first use and hands back the same one afterwards; signal spies
// and queued delivery need it, so tests call this before anything that waits on events.
QCoreApplication& application()
{
    static int argc = 1;
    static char name[] = "unit_engine_binding";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

TEST(FlvCurDownloadPercent, ParsesTheNumberAndAnswersMinusOneOnTrouble)
{
    test::FakeDeliveryEngine engine;
    engine.progressKnown = true;
    engine.percent = 42;
    EXPECT_EQ(FlvCurDownloadPercent(engine, "17"), 42);
    EXPECT_EQ(engine.askedStream, 17);
    // Each of these must be refused before the engine is asked: empty, letters, one past the
    // largest int, a fraction, hex, surrounding spaces and digits from another script; askedStream
    // staying at -99 proves no query was made.
    for (const char* bad : {"", "abc", "2147483648", "1.5", "0x10", " 17", "17 ", "١٧"}) {
        engine.askedStream = -99;
        EXPECT_EQ(FlvCurDownloadPercent(engine, bad), -1) << bad;
        EXPECT_EQ(engine.askedStream, -99) << bad;
    }
    engine.progressKnown = false;
    EXPECT_EQ(FlvCurDownloadPercent(engine, "17"), -1);
    engine.progressKnown = true;
    engine.progressThrows = true;
    EXPECT_EQ(FlvCurDownloadPercent(engine, "17"), -1);
}

TEST(EngineBinding, CompletionAppliesOnlyToTheCurrentStreamAtHundred)
{
    ContentItem item;
    item.streamId = 7;
    EXPECT_TRUE(completesCurrentDownload(7, 100, &item));
    EXPECT_FALSE(completesCurrentDownload(7, 99, &item));
    EXPECT_FALSE(completesCurrentDownload(8, 100, &item));
    EXPECT_FALSE(completesCurrentDownload(7, 100, nullptr));
    // The id's bits equal those of -1, yet a negative stream must not match an unsigned id.
    item.streamId = 0xFFFFFFFFu;
    EXPECT_FALSE(completesCurrentDownload(-1, 100, &item));
}

class BindingWithServer : public ::testing::Test {
protected:
    // Saves the caller's XDG_CACHE_HOME and points it at the temporary directory, so whatever the
    // binding caches lands there; TearDown puts the saved value back.
    void SetUp() override
    {
        application();
        ASSERT_TRUE(m_cache.isValid());
        m_oldCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", m_cache.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_CACHE_HOME", m_oldCache); }

    QTemporaryDir m_cache;
    QByteArray m_oldCache;
    test::ContentServer m_server;
};

TEST_F(BindingWithServer, ResolvesAndReportsCompletionOnItsOwnThread)
{
    const QString base = QString::fromStdString(m_server.url("/media/"));
    const QString address = contentAddress(base, 200, "4");
    test::Resource resource;
    resource.body = std::make_shared<const std::string>(50000, 'k');
    // The server key is the address with the server's own root URL cut off its front, so the
    // served path is the one contentAddress built.
    m_server.put(address.mid(QString::fromStdString(m_server.url("")).size()).toStdString(), resource);

    EngineBinding binding(35825524);
    ASSERT_TRUE(binding.started());
    QSignalSpy spy(&binding, &EngineBinding::downloadProgress);
    Qt::HANDLE deliveredOn = nullptr;
    QObject::connect(&binding, &EngineBinding::downloadProgress, [&] { deliveredOn = QThread::currentThreadId(); });

    ContentItem item;
    item.id = "200";
    item.type = "4";
    ResolveContentAddress(item, base, binding);
    EXPECT_EQ(item.sourceAddress, address);
    ASSERT_TRUE(item.playAddress.endsWith(".flv"));
    ASSERT_GT(item.streamId, 0u);

    // Waits for the single completion report for the new stream, percent 100, once the 50000-byte
    // body has been fetched; afterwards the binding answers 100 for that stream and -1 for one it
    // never started.
    ASSERT_TRUE(spy.wait(10000));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), static_cast<int>(item.streamId));
    EXPECT_EQ(spy.at(0).at(1).toInt(), 100);
    EXPECT_EQ(deliveredOn, QThread::currentThreadId());
    EXPECT_EQ(FlvCurDownloadPercent(binding, QString::number(item.streamId)), 100);
    EXPECT_EQ(FlvCurDownloadPercent(binding, "999999"), -1);
}

TEST_F(BindingWithServer, SmallBufferGetsTheAddressOnlyWhole)
{
    EngineBinding binding(1);
    const std::string address = m_server.url("/1/AB.flv");
    char small[16] = {};
    // A 16-byte buffer cannot hold the play address, so the call fails and leaves the buffer empty
    // rather than cut short; 128 bytes is enough.
    EXPECT_FALSE(binding.setProgramInfo(address.c_str(), 1, 2, 2, small, sizeof small));
    EXPECT_EQ(small[0], '\0');
    char fits[128] = {};
    EXPECT_TRUE(binding.setProgramInfo(address.c_str(), 1, 2, 2, fits, sizeof fits));
    EXPECT_TRUE(QString(fits).contains("/P2P/"));
}

TEST_F(BindingWithServer, ReportsFromOtherThreadsArriveQueued)
{
    EngineBinding binding(1);
    QSignalSpy spy(&binding, &EngineBinding::downloadProgress);
    {
        // A second binding does not start a second engine, nor take the
        // first one's reports, nor stop its engine when it goes.
        EngineBinding second(2);
        EXPECT_FALSE(second.started());
    }
    char buffer[1024] = {};
    EXPECT_TRUE(binding.setProgramInfo(m_server.url("/1/AB.flv").c_str(), 1, 2, 2, buffer, sizeof buffer));
    // postProgress is static and called from a plain thread; the report is queued to the binding's
    // thread, so the spy sees nothing until spy.wait runs the event loop.
    std::thread engineThread([] { EngineBinding::postProgress(5, 100); });
    engineThread.join();
    EXPECT_EQ(spy.count(), 0); // not before the event loop runs
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(spy.at(0).at(0).toInt(), 5);
}

TEST(TClientLogin, RunsOnceOnItsOwnThreadAndItsOwnerJoinsIt)
{
    application();
    struct Case {
        bool throws;
    };
    for (const Case c : {Case{false}, Case{true}}) {
        std::atomic<int> calls{0};
        std::atomic<bool> ownThread{false};
        std::atomic<bool> returned{false};
        QByteArray seenUrl;
        const auto main = QThread::currentThread();
        // The callback gets the client id and site, records that it ran off the main thread, and
        // sleeps so that the reset below has to wait for it.
        auto login = TClientLogin::start(35825524, "http://site.example", [&](std::int32_t id, const QByteArray& url) {
            ++calls;
            ownThread = QThread::currentThread() != main && id == 35825524;
            seenUrl = url;
            // A slow site: the owner must wait for the answer, not leave
            // the login running while the program shuts down.
            QThread::msleep(200);
            returned = true;
            // A throwing callback must not escape its thread; the checks below still see one
            // finished call.
            if (c.throws)
                throw std::runtime_error("site unreachable");
        });
        ASSERT_TRUE(login);
        while (calls == 0)
            QThread::msleep(1);
        login.reset();
        EXPECT_TRUE(returned) << "throws " << c.throws;
        EXPECT_EQ(calls, 1);
        EXPECT_TRUE(ownThread);
        EXPECT_EQ(seenUrl, "http://site.example");
    }
}

// The client's shut-down: the engine goes first and ends a login that waits
// for a site that does not answer, so joining the login's thread takes
// moments, not the login's own time-out (10 s).
TEST_F(BindingWithServer, ShutDownEndsALoginUnderWay)
{
    test::Resource stalled;
    // The login request stalls before any header is sent, so only the engine's shut-down can end
    // it early.
    stalled.stallCount = 100;
    stalled.stallBeforeHeaders = true;
    m_server.put("/client/login?clientid=7", stalled);

    auto engine = std::make_unique<EngineBinding>(7);
    auto login = TClientLogin::start(7, QString::fromStdString(m_server.url("")));
    // Polls for up to about 5 s until the server has seen the login request, so the shut-down
    // below interrupts a request in flight.
    for (int i = 0; i < 1000 && m_server.requests().empty(); ++i)
        QThread::msleep(5);
    ASSERT_EQ(m_server.requests().size(), 1u);
    const auto before = std::chrono::steady_clock::now();
    engine.reset();
    login.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
}

} // namespace
