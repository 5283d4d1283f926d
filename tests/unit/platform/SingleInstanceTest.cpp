#include "platform/net/SingleInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using kavimo::SingleInstance;

namespace {
// Each test gets its own runtime folder, so parallel runs never meet.
struct RuntimeFolder {
    QTemporaryDir dir;
    RuntimeFolder() { qputenv("XDG_RUNTIME_DIR", dir.path().toUtf8()); }
};

int argc = 1;
char arg0[] = "unit_platform";
char* argv[] = {arg0, nullptr};
} // namespace

TEST(SingleInstance, OneHolderPerNameAndTheSecondAsksItToRaise) {
    QCoreApplication* app = QCoreApplication::instance();
    std::unique_ptr<QCoreApplication> own;
    if (!app)
        own = std::make_unique<QCoreApplication>(argc, argv);
    RuntimeFolder folder;

    SingleInstance first("erge");
    ASSERT_TRUE(first.acquire());
    SingleInstance other("pinyin"); // another edition runs beside it
    EXPECT_TRUE(other.acquire());

    int raised = 0;
    QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });
    // The second copy talks from its own thread, as it would from its own process.
    bool second = true, asked = false;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        SingleInstance copy("erge");
        second = copy.acquire();
        asked = copy.askRunningCopyToRaise(2000);
    }));
    thread->start();
    while (!thread->isFinished() || raised == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (thread->isFinished() && raised == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
            break;
        }
    }
    thread->wait();
    EXPECT_FALSE(second);
    EXPECT_TRUE(asked);
    EXPECT_EQ(raised, 1);
}

TEST(SingleInstance, AskingWithNobodyRunningGivesUpInTime) {
    RuntimeFolder folder;
    SingleInstance copy("hanzi");
    // It keeps trying for the time it is given (the running copy may still be
    // starting), and not much longer: a bound, not a measurement of speed.
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(copy.askRunningCopyToRaise(300));
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 300 + 1500);
}
