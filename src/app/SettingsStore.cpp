#include "app/SettingsStore.h"

#include "app/Configuration.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace kavimo {
namespace {

const QString kInfo = QStringLiteral("Info");

// An INI value cannot hold a line break, and no folder name needs a control
// character; such a path is refused before anything is created.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x20; });
}

} // namespace

const QString SettingsStore::DoneMessage = QStringLiteral("设置完成。");
const QString SettingsStore::NoFolderMessage = QStringLiteral("没有权限创建下载文件夹。");
const QString SettingsStore::BadFolderMessage =
    QStringLiteral("下载文件夹的路径不能含有换行等控制字符。");

bool SettingsStore::exitsOnClose(const QString& closeChoice) {
    return closeChoice == QLatin1String("1");
}

SettingsPage SettingsStore::load() const {
    SettingsPage page;
    page.exitOnClose = exitsOnClose(m_config.CloseChoice);
    page.playNewItemsDirectly = m_config.NewItemChoice == QLatin1String("0");
    page.downloadFolder = m_config.DownloadFolder;
    return page;
}

QString SettingsStore::normaliseFolder(const QString& typed, const QString& base) {
    QString folder = typed.trimmed();
    if (folder.isEmpty())
        return folder;
    if (folder == QLatin1String("~") || folder.startsWith(QLatin1String("~/")))
        folder = QDir::homePath() + folder.mid(1);
    // A relative path would depend on the folder the client was started in.
    if (QDir::isRelativePath(folder))
        folder = QDir::cleanPath(
            QDir(base.isEmpty() ? QDir::currentPath() : base).absoluteFilePath(folder));
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

SettingsOutcome SettingsStore::apply(const SettingsPage& page) {
    SettingsOutcome out;

    // A missing local.ini leaves the change in memory only, without a word.
    if (page.exitOnClose != exitsOnClose(m_config.CloseChoice)) {
        m_config.CloseChoice = page.exitOnClose ? QStringLiteral("1") : QStringLiteral("0");
        WriteIniValue(m_config.LocalIniPath, kInfo, QStringLiteral("8"), m_config.CloseChoice);
    }

    const QString typed = page.downloadFolder.trimmed();
    out.folderText = typed;
    // A cleared box keeps the folder, and the folder typed again stays as it is.
    if (!typed.isEmpty() && typed != m_config.DownloadFolder) {
        if (hasControlCharacter(typed)) {
            out.message = BadFolderMessage;
            return out;
        }
        const QString folder = normaliseFolder(typed, m_config.DataFolder);
        out.folderText = folder;
        if (folder != m_config.DownloadFolder) {
            QDir().mkpath(folder);
            if (!QFileInfo(folder).isDir()) {
                out.message = NoFolderMessage;
                return out;
            }
            WriteIniValue(m_config.LocalIniPath, kInfo, QStringLiteral("10"), folder);
            m_config.DownloadFolder = folder;
        }
    }

    out.message = DoneMessage;
    out.close = true;
    return out;
}

} // namespace kavimo
