#include "app/SharedRoutines.h"

#include "platform/ProcessVolume.h"
#include "platform/UrlProbe.h"
#include "platform/VersionBlock.h"
#include "platform/gui/MessageBox.h"

#include <QCoreApplication>
#include <QFile>
#include <QSlider>
#include <cstdio>
#include <stdexcept>

namespace kavimo {
namespace {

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

bool IsUrlReachable(const QString& address) {
    QString url = address;
    const QString lower = address.toLower();
    if (!lower.startsWith(QLatin1String("https://")) && !lower.contains(QLatin1String("http://")))
        url = QStringLiteral("http://") + address;
    const long status = probeUrlStatus(url);
    return status == 200 || status == 302;
}

void NavigateOrFallback(NavigationTarget& pane, const QString& address, const QString& fallback) {
    try {
        pane.navigate(IsUrlReachable(address) ? address : fallback);
    } catch (const std::exception&) {
    }
}

void NavigateWithRetry(NavigationTarget& pane, const QString& address, const QString& fallback) {
    try {
        const bool reachable = IsUrlReachable(address) || IsUrlReachable(address);
        pane.navigate(reachable ? address : fallback);
    } catch (const std::exception&) {
    }
}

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
    bar.setValue(255 - level);
    bar.setProperty("tag", level);
}

QString FormatPlayTime(int seconds) {
    const qint64 s = seconds;
    const qint64 hours = s >= 0 ? s / 3600 : -((-s + 3599) / 3600); // floor
    const qint64 rest = s - hours * 3600;
    const qint64 minutes = rest / 60;
    const qint64 secs = rest - minutes * 60;
    char text[48];
    if (hours > 0)
        std::snprintf(text, sizeof text, "%lld:%.2lld:%.2lld", hours, minutes, secs);
    else
        std::snprintf(text, sizeof text, "%.2lld:%.2lld", minutes, secs);
    return QString::fromLatin1(text);
}

void CreateEmptyFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot create " + path.toStdString());
}

void setPlayerControlCheck(std::function<bool()> check) { playerControlCheck() = std::move(check); }

bool IsFlashAvailable() {
    try {
        return playerControlCheck() ? playerControlCheck()() : false;
    } catch (...) {
        return false;
    }
}

} // namespace kavimo
