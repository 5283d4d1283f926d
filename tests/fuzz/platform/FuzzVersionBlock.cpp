// Looks for the version block in arbitrary bytes and stamps it.
#include "platform/VersionBlock.h"

#include <QFile>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id in the name keeps parallel fuzzing processes from sharing one file.
    static const QString path = QStringLiteral("/tmp/kavimo-fuzz-version-%1").arg(getpid());
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char*>(data), qint64(size));
    }
    const auto found = kavimo::readFileVersion(path);
    kavimo::FileVersion stamp;
    stamp.parts = {2, 0, 0, 22};
    // Stamping must succeed exactly when a version block was found in the input.
    const bool stamped = kavimo::stampFileVersion(path, stamp);
    if (stamped != bool(found))
        std::abort();
    if (stamped && kavimo::readFileVersion(path)->text() != QLatin1String("2.0.0.22"))
        std::abort();
    return 0;
}
