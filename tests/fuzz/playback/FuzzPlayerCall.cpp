// What the player movie reads from outside: calls through the control and
// its start parameters (built from paths and play addresses).
#include "platform/ExternalCall.h"
#include "platform/PlayerParameters.h"

#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto call = kavimo::parseExternalCall(text)) {
        // Every value read writes out as a reply that is itself well formed.
        for (const QVariant& argument : call->arguments) {
            const QString reply = kavimo::externalValueXml(argument);
            const QString wrapped = QStringLiteral("<invoke name=\"x\"><arguments>") + reply +
                                    QStringLiteral("</arguments></invoke>");
            if (!kavimo::parseExternalCall(wrapped))
                std::abort();
        }
    }
    const auto parameters = kavimo::parsePlayerParameters(text);
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        if (it.key().isEmpty())
            std::abort();
    }
    return 0;
}
