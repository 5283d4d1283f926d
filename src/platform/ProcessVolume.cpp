/*
 * Holds one packed stereo level for the whole process and signals only when it really changes.
 */
#include "platform/ProcessVolume.h"

#include <algorithm>

namespace kavimo {

ProcessVolume& ProcessVolume::instance() {
    static ProcessVolume volume;
    return volume;
}

void ProcessVolume::setValue(std::uint32_t value) {
    if (value == m_value)
        return;
    m_value = value;
    emit changed(value);
}

double ProcessVolume::percent() const {
    // Example: a louder channel at 0xffff gives 100.
    return std::max(left(), right()) * 100.0 / 0xffff;
}

} // namespace kavimo
