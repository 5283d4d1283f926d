#pragma once

#include <QString>

namespace kavimo {

// Settings mirrored from the three INI files once at start, plus the few
// process-wide values kept beside them. Folder values end with "/".
struct Configuration {
    // Folders and files
    QString ProgramFolder;
    QString DataFolder;
    QString LocalIniPath;
    QString SourceIniPath;   // ProgramFolder + "../Config/Source.ini"
    QString PlatformIniPath; // ProgramFolder + "Config/platform.ini"
    QString OfflinePage;     // ProgramFolder + "../Resource/Html/offline/OffLine.htm"
    QString Mp3OfflinePage;  // ProgramFolder + "../Resource/Html/offline/mp3.htm"

    // Config/local.ini, section "Info"
    int RunCount = 0;          // key 1
    int ClientId = 0;          // key 6
    QString CloseChoice;       // key 8: "1" asks and exits, anything else minimises
    QString NewItemChoice;     // key 9
    QString DownloadFolder;    // key 10
    QString playMode;          // key 11: "0".."3"
    QString CacheFolder;       // key 12

    // ../Config/Source.ini, section "sys"
    int ExeUpdate = 0;
    int XmlUpdate = 0;

    // Config/platform.ini, section "Info"
    QString SiteBaseUrl;      // key 1
    QString SiteHlUrl;        // key 2
    QString DownloadBaseUrl;  // key 3
    QString HomePageUrl;      // key 4 + Edition + "/1.html"
    QString UploadPageUrl;    // key 5
    QString KnowledgePageUrl; // key 7
    QString Mp3PageUrl;       // key 10
    QString SystemMsgPageUrl; // key 11
    QString QqOnlineUrl;      // key 12
    QString ToolsPageUrl;     // key 13
    QString StatusBarAdUrl;   // key 14

    // Process-wide values
    int Edition = 0;
    bool StartedHidden = false;
    int currentChannel = -1;
    bool isMaximized = false;
    QString searchPlaceholder = QStringLiteral("搜索关键词");
};

// The process's configuration.
Configuration& globals();

// The user's own folder for the client's data: $XDG_DATA_HOME/kavimo/
// (~/.local/share/kavimo/); empty when there is no home to put it in.
QString userDataFolder();

// The folder that holds Config/local.ini, DL/ and Caches/ (ends with "/"):
// the program folder when this user can keep local.ini there, otherwise
// userFolder (an installed package's folder belongs to the system). Without
// a userFolder the program folder stays.
QString chooseDataFolder(const QString& programFolder, const QString& userFolder);

// Sets the folders from programFolder (the executable's folder) and creates
// Config/local.ini with its first values when it is missing; an existing file
// that lacks some of those keys gets them with their first values. Errors are
// swallowed.
void PrepareLocalIni(Configuration& config, const QString& programFolder,
                     const QString& userFolder = userDataFolder());

// Reads the three files into config; Edition must already be set.
void LoadConfiguration(Configuration& config);

// Stores RunCount + 1 in local.ini; the value in memory stays.
void IncrementRunCount(const Configuration& config);

// Default addresses of platform.ini (the site's host is ours to choose).
QString defaultSiteBaseUrl();
QString defaultDownloadBaseUrl();

} // namespace kavimo
