/*
 * Drives client start-up in order: it takes the edition from the executable's version, claims the
 * single-instance name, checks the player control, loads the configuration, builds the main window
 * through StartupParts and runs the message loop. A second copy only asks the running one to raise
 * its window and exits with 0. restoreAndRaise is also what the running copy does when that
 * request arrives.
 */
#include "app/Startup.h"

#include "app/Configuration.h"
#include "app/Edition.h"
#include "app/SharedRoutines.h"
#include "platform/net/SingleInstance.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>

namespace kavimo {

void restoreAndRaise(QWidget& window) {
    // Clearing only the minimized bit keeps a maximized state, so the window comes back as it was.
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    if (!window.isVisible())
        window.show();
    window.raise();
    window.activateWindow();
}

int runClient(const StartupParts& parts) {
    Configuration& config = globals();
    config.Edition = GetEditionNumber();
    const EditionInfo edition = editionInfo(config.Edition);
    QGuiApplication::setApplicationDisplayName(edition.title);

    // The name is taken before "-start" is looked at, so a hidden copy counts.
    SingleInstance instance(edition.mutexName);
    if (!instance.acquire()) {
        instance.askRunningCopyToRaise();
        return 0;
    }

    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1).toLower() == QLatin1String("-start"))
        config.StartedHidden = true;

    // A missing player ends start-up with code 1 before the configuration is prepared or loaded.
    if (!IsFlashAvailable()) {
        ShowInfoMessage(QStringLiteral("您的系统还没有安装对Flash的支持，请安装后重试。"));
        return 1;
    }

    // The configuration is fully loaded before createMainWindow gets it.
    PrepareLocalIni(config, QFileInfo(QCoreApplication::applicationFilePath()).absolutePath());
    LoadConfiguration(config);

    std::unique_ptr<QWidget> window = parts.createMainWindow(config);
    QWidget* mainWindow = window.get();
    // The lambda's context is the main window, so the connection ends when the window is
    // destroyed.
    QObject::connect(&instance, &SingleInstance::raiseRequested, mainWindow,
                     [mainWindow] { restoreAndRaise(*mainWindow); });
    if (!config.StartedHidden)
        mainWindow->show();
    if (parts.whenRunning)
        QTimer::singleShot(0, mainWindow, parts.whenRunning);
    const int code = QApplication::exec();
    window.reset(); // the main window goes before the configuration
    return code;
}

} // namespace kavimo
