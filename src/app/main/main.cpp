// Entry point of the client.
#include "app/SharedRoutines.h"
#include "app/Startup.h"
#include "platform/gui/FlashControl.h"
#include "platform/media/MpvLibrary.h"
#include "ui/TfrmMain.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    // The video core's libraries load beside the window system's set-up.
    kavimo::preloadMpv();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavimo"));
    // mpv reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    // The check makes and destroys one real player control, video core and all.
    kavimo::setPlayerControlCheck(
        [] { return std::make_unique<kavimo::FlashControl>()->isPlayerAvailable(); });
    kavimo::StartupParts parts;
    parts.createMainWindow = [](kavimo::Configuration& config) -> std::unique_ptr<QWidget> {
        return std::make_unique<kavimo::TfrmMain>(config);
    };
    return kavimo::runClient(parts);
}
