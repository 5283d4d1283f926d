#pragma once

#include "delivery/DeliveryEngine.h"

#include <QByteArray>
#include <algorithm>
#include <cstring>
#include <string>

namespace kavimo::test {

// Answers setProgramInfo with a fixed reply and records the call.
class FakeDeliveryEngine : public DeliveryEngine {
  public:
    bool accept = true;
    QByteArray reply; // copied into the buffer as it stands (may lack a NUL)

    int calls = 0;
    std::string address;
    std::int32_t id = 0, a = 0, b = 0;
    std::size_t size = 0;
    bool bufferWasZeroed = false;

    bool setProgramInfo(const char* contentAddress, std::int32_t itemId, std::int32_t first,
                        std::int32_t second, char* buffer, std::size_t bufferSize) override {
        ++calls;
        address = contentAddress;
        id = itemId;
        a = first;
        b = second;
        size = bufferSize;
        bufferWasZeroed = std::all_of(buffer, buffer + bufferSize, [](char c) { return c == 0; });
        if (accept)
            std::memcpy(buffer, reply.constData(), std::min<std::size_t>(reply.size(), bufferSize));
        return accept;
    }

    bool getProgInfo(std::int32_t, std::int32_t*) override { return false; }
};

} // namespace kavimo::test
