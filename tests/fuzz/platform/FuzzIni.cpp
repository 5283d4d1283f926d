// Reads and writes a profile file made of arbitrary bytes; a written value
// must read back as written.
#include "platform/IniProfile.h"

#include <QFile>
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = QStringLiteral("/tmp/kavimo-fuzz-ini-%1.ini").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    for (const char* section : {"Info", "info", "sys", ""})
        for (const char* key : {"1", "6", "10", "ExeUpdate", ""})
            (void)kavimo::readIniString(path, section, key, "d");
    if (kavimo::writeIniString(path, "Info", "21", "305")) {
        if (kavimo::readIniString(path, "info", "21", "d") != QLatin1String("305"))
            std::abort();
    }
    return 0;
}
