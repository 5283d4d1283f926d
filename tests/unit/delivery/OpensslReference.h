#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <optional>

namespace kavimo::test {

// DES-ECB of whole blocks by the openssl command, our reference at test time.
// Empty when the command or its legacy provider is not available.
inline std::optional<QByteArray> opensslDesEcb(const QByteArray& key, const QByteArray& data,
                                               bool decrypt) {
    QStringList args{"enc",    "-des-ecb",  "-provider",
                     "legacy", "-provider", "default",
                     "-nopad", "-K",        QString::fromLatin1(key.toHex())};
    if (decrypt)
        args << "-d";
    QProcess openssl;
    openssl.start("openssl", args);
    if (!openssl.waitForStarted(10000))
        return std::nullopt;
    openssl.write(data);
    openssl.closeWriteChannel();
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0)
        return std::nullopt;
    return openssl.readAllStandardOutput();
}

} // namespace kavimo::test
