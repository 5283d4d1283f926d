#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kavimo {

// Single DES (FIPS 46-3) on 8-byte blocks, electronic codebook mode. Bit 1 of
// the standard is the most significant bit of a block's first byte; the lowest
// bit of each key byte is ignored, as the standard has it.
class Des {
  public:
    using Key = std::array<std::uint8_t, 8>;
    enum class Direction { Encrypt, Decrypt };

    Des(const Key& key, Direction direction);

    // Transforms count blocks of 8 bytes; in and out may be the same buffer.
    void process(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const;
    void processBlock(const std::uint8_t* in, std::uint8_t* out) const { process(in, out, 1); }

  private:
    // Two words per round: the 6-bit key groups 1, 3, 5, 7 and 2, 4, 6, 8,
    // each in the low bits of one byte, in the order the rounds use them.
    std::array<std::uint32_t, 32> m_subkeys{};
};

} // namespace kavimo
