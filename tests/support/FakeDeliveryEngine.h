#pragma once

#include "delivery/DeliveryEngine.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>

namespace kavimo::test {

// The delivery engine of the tests: answers from the fields below and
// records what it was asked.
class FakeDeliveryEngine : public DeliveryEngine {
  public:
    // setProgramInfo: when accepted, the reply is copied into the buffer as
    // it stands (it may lack a NUL or overrun the buffer, which is cut).
    bool accept = true;
    QByteArray reply;
    // When set, the reply for each item id instead of the fixed one.
    std::function<QByteArray(std::int32_t id)> replyFor;

    int calls = 0;
    std::string address;
    std::int32_t id = 0, a = 0, b = 0;
    std::size_t size = 0;
    bool bufferWasZeroed = false;

    // getProgInfo: the percentage when known, or an exception.
    bool progressKnown = false;
    std::int32_t percent = 0;
    bool progressThrows = false;
    std::int32_t askedStream = -99;

    // A play address of the stream server as the engine hands it out.
    static QByteArray playAddress(std::int32_t stream) {
        return "http://127.0.0.1:9/T/P2P/" + QByteArray::number(stream) + ".flv";
    }

    bool setProgramInfo(const char* contentAddress, std::int32_t itemId, std::int32_t first,
                        std::int32_t second, char* buffer, std::size_t bufferSize) override {
        ++calls;
        address = contentAddress;
        id = itemId;
        a = first;
        b = second;
        size = bufferSize;
        bufferWasZeroed = std::all_of(buffer, buffer + bufferSize, [](char c) { return c == 0; });
        if (accept) {
            const QByteArray answer = replyFor ? replyFor(itemId) : reply;
            std::memcpy(buffer, answer.constData(),
                        std::min<std::size_t>(answer.size(), bufferSize));
        }
        return accept;
    }

    bool getProgInfo(std::int32_t stream, std::int32_t* out) override {
        askedStream = stream;
        if (progressThrows)
            throw std::runtime_error("engine trouble");
        if (progressKnown)
            *out = percent;
        return progressKnown;
    }
};

} // namespace kavimo::test
