#pragma once

#include <QObject>
#include <cstdint>

namespace kavimo {

// The output volume of this process, one 16-bit level per channel (left in
// the low word, right in the high word, as the wave-out volume was). Every
// player applies it; it starts at full volume.
class ProcessVolume : public QObject {
    Q_OBJECT
public:
    static ProcessVolume& instance();

    std::uint32_t value() const { return m_value; }
    std::uint16_t left() const { return std::uint16_t(m_value & 0xffff); }
    std::uint16_t right() const { return std::uint16_t(m_value >> 16); }
    void setValue(std::uint32_t value);
    void setChannels(std::uint16_t left, std::uint16_t right) {
        setValue(std::uint32_t(left) | (std::uint32_t(right) << 16));
    }
    // The louder channel as a percentage 0..100, for players that have one level.
    double percent() const;

signals:
    void changed(std::uint32_t value);

private:
    ProcessVolume() = default;
    std::uint32_t m_value = 0xffffffffu;
};

} // namespace kavimo
