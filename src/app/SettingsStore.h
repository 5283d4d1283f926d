#pragma once

#include <QString>

namespace kavimo {

struct Configuration;

// The choices of the settings page ("常规设置").
struct SettingsPage {
    bool exitOnClose = false;         // "退出程序"; otherwise "最小化到托盘"
    bool playNewItemsDirectly = true; // "直接播放新增节目"; the group stays hidden
    QString downloadFolder;           // the text of the folder box
};

// What pressing "确定" came to.
struct SettingsOutcome {
    bool close = false; // false: the dialog stays open for another try
    QString message;    // for the information box
    QString folderText; // what the folder box shows now
};

// The rules of the settings dialog, without the dialog: which values the page
// opens with, and what "确定" stores. Every change goes to local.ini and to
// the configuration in memory, so the running client follows it at once.
class SettingsStore {
  public:
    static const QString DoneMessage;      // "设置完成。"
    static const QString NoFolderMessage;  // "没有权限创建下载文件夹。"
    static const QString BadFolderMessage; // a path with a line break or another control character

    explicit SettingsStore(Configuration& config) : m_config(config) {}

    SettingsPage load() const;

    // The close choice is stored when it differs from what the close button
    // does now; the folder when it is new, after it has been created.
    SettingsOutcome apply(const SettingsPage& page);

    // True when the close button asks and exits ("1"); any other value
    // minimises.
    static bool exitsOnClose(const QString& closeChoice);

    // The folder as it is stored: blanks trimmed, "~" for the home folder, a
    // relative path taken below base, always ending with "/" (the local-copy
    // lookup appends file names to it). Empty for a blank text.
    static QString normaliseFolder(const QString& typed, const QString& base);

  private:
    Configuration& m_config;
};

} // namespace kavimo
