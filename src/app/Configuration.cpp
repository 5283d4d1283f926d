#include "app/Configuration.h"

#include "app/SharedRoutines.h"
#include "base/Decimal.h"
#include "platform/IniProfile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kavimo {
namespace {

const QString kInfo = QStringLiteral("Info");

// What a first start writes to local.ini, in this order.
constexpr std::pair<const char*, const char*> kFirstStartKeys[] = {
    {"1", "0"}, {"6", "35825524"}, {"7", "644889"}, {"8", "1"},
    {"9", "0"}, {"10", ""},        {"11", "0"},     {"12", ""}};

// The whole first-start file goes in one rename, so a kill leaves either no
// file or all of it.
void createLocalIni(const QString& path) {
    QByteArray data = "[" + kInfo.toUtf8() + "]\n";
    for (const auto& [key, value] : kFirstStartKeys)
        data += QByteArray(key) + '=' + value + '\n';
    QSaveFile out(path);
    out.setDirectWriteFallback(false);
    if (out.open(QIODevice::WriteOnly) && out.write(data) == data.size())
        out.commit();
}

// A first start killed by an older build could leave only some keys; the
// missing ones get their first-start values, and present ones stay.
void addMissingFirstStartKeys(const QString& path) {
    // No stored value holds a line break, so this default marks a missing key.
    const QString missing = QStringLiteral("\n");
    for (const auto& [key, value] : kFirstStartKeys) {
        const QString name = QString::fromLatin1(key);
        if (readIniString(path, kInfo, name, missing) == missing)
            WriteIniValue(path, kInfo, name, QString::fromLatin1(value));
    }
}

// A decimal 32-bit integer, or an error that ends the block reading it.
int toInt32(const QString& text) {
    const auto value = parseDecimal<int>(text.trimmed(), DecimalSign::Allowed);
    if (!value)
        throw std::invalid_argument("not an integer");
    return *value;
}

QString withSlash(QString folder) {
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// Block A: Config/local.ini.
void loadLocal(Configuration& c) {
    if (!QFileInfo::exists(c.LocalIniPath))
        return;
    const QString& ini = c.LocalIniPath;
    c.RunCount = toInt32(readIniString(ini, kInfo, QStringLiteral("1"), QStringLiteral("0")));
    c.ClientId = toInt32(readIniString(ini, kInfo, QStringLiteral("6"), QStringLiteral("35825524")));
    c.CloseChoice = readIniString(ini, kInfo, QStringLiteral("8"), QStringLiteral("0"));
    c.NewItemChoice = readIniString(ini, kInfo, QStringLiteral("9"), QStringLiteral("0"));
    c.DownloadFolder = readIniString(ini, kInfo, QStringLiteral("10"), QString());
    c.playMode = readIniString(ini, kInfo, QStringLiteral("11"), QStringLiteral("0"));
    c.CacheFolder = readIniString(ini, kInfo, QStringLiteral("12"), QString());
    // The local-copy lookup appends file names to the folders, so a folder
    // written by hand without its "/" gets it here.
    if (!c.DownloadFolder.isEmpty())
        c.DownloadFolder = withSlash(c.DownloadFolder);
    if (!c.CacheFolder.isEmpty())
        c.CacheFolder = withSlash(c.CacheFolder);
    if (c.DownloadFolder.isEmpty()) {
        c.DownloadFolder = c.DataFolder + QStringLiteral("DL/");
        QDir().mkpath(c.DownloadFolder);
        WriteIniValue(ini, kInfo, QStringLiteral("10"), c.DownloadFolder);
    }
    if (c.CacheFolder.isEmpty()) {
        c.CacheFolder = c.DataFolder + QStringLiteral("Caches/");
        QDir().mkpath(c.CacheFolder);
        WriteIniValue(ini, kInfo, QStringLiteral("12"), c.CacheFolder);
    }
}

// Block B: ../Config/Source.ini. False when the file is missing, which ends
// the whole load.
bool loadSource(Configuration& c) {
    if (!QFileInfo::exists(c.SourceIniPath)) {
        c.Edition = -1;
        return false;
    }
    try {
        c.ExeUpdate = toInt32(readIniString(c.SourceIniPath, QStringLiteral("sys"),
                                            QStringLiteral("ExeUpdate"), QStringLiteral("1")));
        c.XmlUpdate = toInt32(readIniString(c.SourceIniPath, QStringLiteral("sys"),
                                            QStringLiteral("XmlUpdate"), QStringLiteral("1")));
    } catch (const std::exception&) {
    }
    return true;
}

// Block C: Config/platform.ini.
void loadPlatform(Configuration& c) {
    if (!QFileInfo::exists(c.PlatformIniPath))
        return;
    const QString site = defaultSiteBaseUrl();
    auto read = [&](const char* key, const QString& def) {
        return readIniString(c.PlatformIniPath, kInfo, QString::fromLatin1(key), def);
    };
    c.SiteBaseUrl = read("1", site);
    c.SiteHlUrl = read("2", site + QStringLiteral("/hl/"));
    c.DownloadBaseUrl = read("3", defaultDownloadBaseUrl());
    c.HomePageUrl = read("4", site + QStringLiteral("/zhuanti/HTML/")) +
                    QString::number(c.Edition) + QStringLiteral("/1.html");
    c.UploadPageUrl = read("5", site + QStringLiteral("/upload.aspx"));
    c.KnowledgePageUrl = read("7", site + QStringLiteral("/hao/index.html"));
    c.Mp3PageUrl = read("10", site + QStringLiteral("/Mp3PageHtml/Mp3PageHtml"));
    c.SystemMsgPageUrl = read("11", site + QStringLiteral("/mini_index.html"));
    c.QqOnlineUrl = read("12", QString());
    c.ToolsPageUrl = read("13", site + QStringLiteral("/tools.html"));
    c.StatusBarAdUrl = read("14", site + QStringLiteral("/ad/StatusBar.html"));
}

} // namespace

Configuration& globals() {
    static Configuration config;
    return config;
}

QString defaultSiteBaseUrl() { return QStringLiteral("http://www.kavimo.cn"); }
QString defaultDownloadBaseUrl() { return QStringLiteral("http://dl.kavimo.cn/"); }

QString userDataFolder() {
    // Named here rather than from the application's name, so every edition
    // and every tool that asks finds the same folder.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QString() : base + QStringLiteral("/kavimo/");
}

QString chooseDataFolder(const QString& programFolder, const QString& userFolder) {
    const QString program = withSlash(programFolder);
    if (userFolder.isEmpty())
        return program;
    // local.ini is replaced through a new file beside it, so its folder must
    // take new files as well; a missing Config folder is made in the program
    // folder. Only a folder that is there and refuses us sends the data away.
    const QFileInfo config(program + QStringLiteral("Config"));
    const QFileInfo ini(program + QStringLiteral("Config/local.ini"));
    const QFileInfo folder(program);
    bool usable = true;
    if (config.exists())
        usable = config.isDir() && config.isWritable() && (!ini.exists() || ini.isWritable());
    else if (folder.exists())
        usable = folder.isDir() && folder.isWritable();
    return usable ? program : withSlash(userFolder);
}

void PrepareLocalIni(Configuration& c, const QString& programFolder, const QString& userFolder) {
    c.ProgramFolder = withSlash(programFolder);
    c.DataFolder = chooseDataFolder(c.ProgramFolder, userFolder);
    c.LocalIniPath = c.DataFolder + QStringLiteral("Config/local.ini");
    c.SourceIniPath = c.ProgramFolder + QStringLiteral("../Config/Source.ini");
    c.PlatformIniPath = c.ProgramFolder + QStringLiteral("Config/platform.ini");
    c.OfflinePage = c.ProgramFolder + QStringLiteral("../Resource/Html/offline/OffLine.htm");
    c.Mp3OfflinePage = c.ProgramFolder + QStringLiteral("../Resource/Html/offline/mp3.htm");
    try {
        if (QFileInfo::exists(c.LocalIniPath)) {
            addMissingFirstStartKeys(c.LocalIniPath);
            return;
        }
        QDir().mkpath(c.DataFolder + QStringLiteral("Config"));
        createLocalIni(c.LocalIniPath);
    } catch (const std::exception&) {
    }
}

void LoadConfiguration(Configuration& c) {
    try {
        loadLocal(c);
    } catch (const std::exception&) {
    }
    if (!loadSource(c))
        return;
    try {
        loadPlatform(c);
    } catch (const std::exception&) {
    }
}

void IncrementRunCount(const Configuration& c) {
    // The count stops at the largest value a start can read back.
    const int next = c.RunCount == std::numeric_limits<int>::max() ? c.RunCount : c.RunCount + 1;
    WriteIniValue(c.LocalIniPath, kInfo, QStringLiteral("1"), QString::number(next));
}

} // namespace kavimo
