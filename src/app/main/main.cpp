// Entry point of the client.
#include "app/SharedRoutines.h"
#include "app/Startup.h"
#include "platform/gui/FlashControl.h"
#include "platform/media/MpvLibrary.h"
#include "ui/TfrmMain.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavimo"));
    // mpv reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    // The check makes and destroys one real player control and looks for its
    // video core's library; the core itself loads once the window is up.
    kavimo::setPlayerControlCheck(
        [] { return std::make_unique<kavimo::FlashControl>()->isPlayerInstalled(); });
    kavimo::StartupParts parts;
    parts.whenRunning = [] { kavimo::preloadMpv(); };
    parts.createMainWindow = [](kavimo::Configuration& config) -> std::unique_ptr<QWidget> {
        return std::make_unique<kavimo::TfrmMain>(config);
    };
    return kavimo::runClient(parts);
}
