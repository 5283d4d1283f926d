// Entry point of the client.
#include "app/SharedRoutines.h"
#include "app/Startup.h"
#include "platform/MpvHandle.h"
#include "ui/TfrmMain.h"

#include <QApplication>
#include <clocale>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kavimo"));
    // mpv reads numbers in the C locale.
    std::setlocale(LC_NUMERIC, "C");

    kavimo::setPlayerControlCheck([] {
        return kavimo::MpvHandle::create({{"vo", "null"}, {"ao", "null"}}) != nullptr;
    });
    kavimo::StartupParts parts;
    parts.createMainWindow = [](kavimo::Configuration& config) -> std::unique_ptr<QWidget> {
        return std::make_unique<kavimo::TfrmMain>(config);
    };
    return kavimo::runClient(parts);
}
