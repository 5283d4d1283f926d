#pragma once

#include "TempTree.h"
#include "app/Configuration.h"

#include <QByteArray>

namespace kavimo::test {

// A client installation in a temporary tree for tests of the real window:
// the program folder prog/ with its player movie and local.ini, an offline
// page, the cache/ and dl/ folders; the configuration points into it.
inline void layOutInstallation(const TempTree& tree, Configuration& config,
                               const QByteArray& localIni) {
    tree.write("prog/flvplayer.swf", QByteArray());
    tree.write("prog/Config/local.ini", localIni);
    tree.write("offline.htm", "<html><body>offline</body></html>");
    config.ProgramFolder = tree.path("prog/");
    config.LocalIniPath = tree.path("prog/Config/local.ini");
    config.OfflinePage = tree.path("offline.htm");
    config.Mp3OfflinePage = tree.path("offline.htm");
    config.CacheFolder = tree.path("cache/");
    config.DownloadFolder = tree.path("dl/");
}

} // namespace kavimo::test
