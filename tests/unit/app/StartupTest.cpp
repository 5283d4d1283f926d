/*
 * Runs runClient with a player check that fails and a hooked information box. It expects an exit
 * code of 1 after exactly one box, with its caption and text. It also expects that the main window
 * was never built, the global configuration was never filled, and no Config/local.ini appeared
 * next to the executable. XDG_RUNTIME_DIR is pointed at a temporary folder for the run, and both
 * hooks are cleared at the end.
 */
#include "app/Startup.h"

#include "app/Configuration.h"
#include "app/SharedRoutines.h"
#include "platform/gui/MessageBox.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace kavimo;

TEST(Startup, WithoutThePlayerControlOnlyTheMessageShows) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    QStringList boxes;
    setInformationBoxHook([&](const QString& caption, const QString& text) { boxes << caption << text; });
    setPlayerControlCheck([] { return false; });
    bool windowBuilt = false;
    StartupParts parts;
    parts.createMainWindow = [&](Configuration&) {
        windowBuilt = true;
        return std::unique_ptr<QWidget>();
    };

    EXPECT_EQ(runClient(parts), 1);
    EXPECT_EQ(boxes, QStringList({"提示", "您的系统还没有安装对Flash的支持，请安装后重试。"}));
    EXPECT_FALSE(windowBuilt);
    EXPECT_TRUE(globals().LocalIniPath.isEmpty()); // no configuration was touched
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    EXPECT_FALSE(QFileInfo::exists(program + "/Config/local.ini"));
    setInformationBoxHook({});
    setPlayerControlCheck({});
}
