/*
 * Shared helpers for the client: an information box, the running executable's version read once
 * and cached, the process volume on a slider, empty-file creation, and a replaceable check of
 * whether the player control can be made. The version and the player check live in function-local
 * statics, so every caller sees the same cached value and the check installed last.
 */
#include "app/SharedRoutines.h"

#include "platform/ProcessVolume.h"
#include "platform/VersionBlock.h"
#include "platform/gui/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QSlider>
#include <stdexcept>

namespace kavimo {
namespace {

// Function-local static, so the stored check exists whatever order globals start in; it stays
// empty until setPlayerControlCheck runs.
std::function<bool()>& playerControlCheck() {
    static std::function<bool()> check;
    return check;
}

// The running file does not change, so it is read once.
const std::optional<FileVersion>& ownVersion() {
    static const std::optional<FileVersion> version =
        readFileVersion(QCoreApplication::applicationFilePath());
    return version;
}

} // namespace

void ShowInfoMessage(const QString& text) { showInformationBox(QStringLiteral("提示"), text); }

QString GetVersionText() {
    const auto version = ownVersion();
    return version ? version->text() : QStringLiteral("0.0.0.0");
}

int GetEditionNumber() {
    const auto version = ownVersion();
    return version ? version->build() : 0;
}

void LoadSystemVolume(QSlider& bar) {
    const int level = int(ProcessVolume::instance().value() >> 24); // right channel's high byte
    bar.setMaximum(255);
    // The scale is inverted: level 40 puts the handle at 215, and level 0 at the maximum 255.
    bar.setValue(255 - level);
    bar.setProperty("tag", level);
}

void CreateEmptyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot create " + path.toStdString());
}

void setPlayerControlCheck(std::function<bool()> check) { playerControlCheck() = std::move(check); }

bool IsFlashAvailable() {
    try {
        // No installed check and a check that throws both count as unavailable.
        return playerControlCheck() ? playerControlCheck()() : false;
    } catch (...) {
        return false;
    }
}

} // namespace kavimo
