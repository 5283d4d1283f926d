#include "delivery/Des.h"

namespace kavimo {

namespace {

// The standard's tables, 1-based bit numbers as printed in FIPS 46-3.
// clang-format off
constexpr std::uint8_t kSBoxes[8][64] = {
    { // S1
        14,  4, 13,  1,  2, 15, 11,  8,  3, 10,  6, 12,  5,  9,  0,  7,
         0, 15,  7,  4, 14,  2, 13,  1, 10,  6, 12, 11,  9,  5,  3,  8,
         4,  1, 14,  8, 13,  6,  2, 11, 15, 12,  9,  7,  3, 10,  5,  0,
        15, 12,  8,  2,  4,  9,  1,  7,  5, 11,  3, 14, 10,  0,  6, 13,
    },
    { // S2
        15,  1,  8, 14,  6, 11,  3,  4,  9,  7,  2, 13, 12,  0,  5, 10,
         3, 13,  4,  7, 15,  2,  8, 14, 12,  0,  1, 10,  6,  9, 11,  5,
         0, 14,  7, 11, 10,  4, 13,  1,  5,  8, 12,  6,  9,  3,  2, 15,
        13,  8, 10,  1,  3, 15,  4,  2, 11,  6,  7, 12,  0,  5, 14,  9,
    },
    { // S3
        10,  0,  9, 14,  6,  3, 15,  5,  1, 13, 12,  7, 11,  4,  2,  8,
        13,  7,  0,  9,  3,  4,  6, 10,  2,  8,  5, 14, 12, 11, 15,  1,
        13,  6,  4,  9,  8, 15,  3,  0, 11,  1,  2, 12,  5, 10, 14,  7,
         1, 10, 13,  0,  6,  9,  8,  7,  4, 15, 14,  3, 11,  5,  2, 12,
    },
    { // S4
         7, 13, 14,  3,  0,  6,  9, 10,  1,  2,  8,  5, 11, 12,  4, 15,
        13,  8, 11,  5,  6, 15,  0,  3,  4,  7,  2, 12,  1, 10, 14,  9,
        10,  6,  9,  0, 12, 11,  7, 13, 15,  1,  3, 14,  5,  2,  8,  4,
         3, 15,  0,  6, 10,  1, 13,  8,  9,  4,  5, 11, 12,  7,  2, 14,
    },
    { // S5
         2, 12,  4,  1,  7, 10, 11,  6,  8,  5,  3, 15, 13,  0, 14,  9,
        14, 11,  2, 12,  4,  7, 13,  1,  5,  0, 15, 10,  3,  9,  8,  6,
         4,  2,  1, 11, 10, 13,  7,  8, 15,  9, 12,  5,  6,  3,  0, 14,
        11,  8, 12,  7,  1, 14,  2, 13,  6, 15,  0,  9, 10,  4,  5,  3,
    },
    { // S6
        12,  1, 10, 15,  9,  2,  6,  8,  0, 13,  3,  4, 14,  7,  5, 11,
        10, 15,  4,  2,  7, 12,  9,  5,  6,  1, 13, 14,  0, 11,  3,  8,
         9, 14, 15,  5,  2,  8, 12,  3,  7,  0,  4, 10,  1, 13, 11,  6,
         4,  3,  2, 12,  9,  5, 15, 10, 11, 14,  1,  7,  6,  0,  8, 13,
    },
    { // S7
         4, 11,  2, 14, 15,  0,  8, 13,  3, 12,  9,  7,  5, 10,  6,  1,
        13,  0, 11,  7,  4,  9,  1, 10, 14,  3,  5, 12,  2, 15,  8,  6,
         1,  4, 11, 13, 12,  3,  7, 14, 10, 15,  6,  8,  0,  5,  9,  2,
         6, 11, 13,  8,  1,  4, 10,  7,  9,  5,  0, 15, 14,  2,  3, 12,
    },
    { // S8
        13,  2,  8,  4,  6, 15, 11,  1, 10,  9,  3, 14,  5,  0, 12,  7,
         1, 15, 13,  8, 10,  3,  7,  4, 12,  5,  6, 11,  0, 14,  9,  2,
         7, 11,  4,  1,  9, 12, 14,  2,  0,  6, 10, 13, 15,  3,  5,  8,
         2,  1, 14,  7,  4, 10,  8, 13, 15, 12,  9,  0,  3,  5,  6, 11,
    },
};

constexpr std::uint8_t kRoundPermutation[32] = {
    16,  7, 20, 21, 29, 12, 28, 17,
     1, 15, 23, 26,  5, 18, 31, 10,
     2,  8, 24, 14, 32, 27,  3,  9,
    19, 13, 30,  6, 22, 11,  4, 25,
};

constexpr std::uint8_t kPermutedChoice1[56] = {
    57, 49, 41, 33, 25, 17,  9,
     1, 58, 50, 42, 34, 26, 18,
    10,  2, 59, 51, 43, 35, 27,
    19, 11,  3, 60, 52, 44, 36,
    63, 55, 47, 39, 31, 23, 15,
     7, 62, 54, 46, 38, 30, 22,
    14,  6, 61, 53, 45, 37, 29,
    21, 13,  5, 28, 20, 12,  4,
};

constexpr std::uint8_t kPermutedChoice2[48] = {
    14, 17, 11, 24,  1,  5,
     3, 28, 15,  6, 21, 10,
    23, 19, 12,  4, 26,  8,
    16,  7, 27, 20, 13,  2,
    41, 52, 31, 37, 47, 55,
    30, 40, 51, 45, 33, 48,
    44, 49, 39, 56, 34, 53,
    46, 42, 50, 36, 29, 32,
};

constexpr std::uint8_t kLeftShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
// clang-format on

constexpr std::uint32_t rotl(std::uint32_t v, unsigned n) {
    return (v << n) | (v >> ((32 - n) & 31));
}
constexpr std::uint32_t rotr(std::uint32_t v, unsigned n) {
    return (v >> n) | (v << ((32 - n) & 31));
}

// S-box j combined with the round permutation, for a 6-bit input (bit 1 of the
// group most significant). The result is rotated left by one, the form in
// which the rounds keep both halves so that every 6-bit group of the
// expansion is a plain shift and mask.
using SpTables = std::array<std::array<std::uint32_t, 64>, 8>;

constexpr SpTables makeSpTables() {
    SpTables tables{};
    for (int j = 0; j < 8; ++j) {
        for (std::uint32_t x = 0; x < 64; ++x) {
            const std::uint32_t row = ((x & 0x20) >> 4) | (x & 1);
            const std::uint32_t column = (x >> 1) & 0xf;
            const std::uint32_t sOut = std::uint32_t(kSBoxes[j][row * 16 + column]) << (28 - 4 * j);
            std::uint32_t permuted = 0;
            for (int i = 0; i < 32; ++i) {
                const std::uint32_t bit = (sOut >> (32 - kRoundPermutation[i])) & 1;
                permuted |= bit << (31 - i);
            }
            tables[j][x] = rotl(permuted, 1);
        }
    }
    return tables;
}

alignas(64) constexpr SpTables kSp = makeSpTables();

// Exchanges the bits of a selected by mask (after shifting right by n) with
// the bits of b selected by mask. A sequence of these makes the initial and
// final permutations.
inline void swapBits(std::uint32_t& a, std::uint32_t& b, unsigned n, std::uint32_t mask) {
    const std::uint32_t t = ((a >> n) ^ b) & mask;
    b ^= t;
    a ^= t << n;
}

inline std::uint32_t loadBigEndian(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
           std::uint32_t(p[3]);
}

inline void storeBigEndian(std::uint32_t v, std::uint8_t* p) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

inline std::uint32_t feistel(std::uint32_t r, const std::uint32_t* k) {
    std::uint32_t w = rotr(r, 4) ^ k[0];
    std::uint32_t f = kSp[6][w & 0x3f] | kSp[4][(w >> 8) & 0x3f] | kSp[2][(w >> 16) & 0x3f] |
                      kSp[0][(w >> 24) & 0x3f];
    w = r ^ k[1];
    f |= kSp[7][w & 0x3f] | kSp[5][(w >> 8) & 0x3f] | kSp[3][(w >> 16) & 0x3f] |
         kSp[1][(w >> 24) & 0x3f];
    return f;
}

} // namespace

Des::Des(const Key& key, Direction direction) {
    auto keyBit = [&key](int n) { // n from 1 to 64
        return (key[(n - 1) / 8] >> (7 - (n - 1) % 8)) & 1u;
    };
    std::uint32_t c = 0;
    std::uint32_t d = 0;
    for (int i = 0; i < 28; ++i) {
        c = (c << 1) | keyBit(kPermutedChoice1[i]);
        d = (d << 1) | keyBit(kPermutedChoice1[i + 28]);
    }
    for (int round = 0; round < 16; ++round) {
        for (int s = 0; s < kLeftShifts[round]; ++s) {
            c = ((c << 1) | (c >> 27)) & 0x0fffffff;
            d = ((d << 1) | (d >> 27)) & 0x0fffffff;
        }
        const std::uint64_t cd = (std::uint64_t(c) << 28) | d; // bit 1 is bit 55
        std::uint32_t groups[8] = {};
        for (int i = 0; i < 48; ++i) {
            const std::uint32_t bit = std::uint32_t(cd >> (56 - kPermutedChoice2[i])) & 1;
            groups[i / 6] = (groups[i / 6] << 1) | bit;
        }
        const int slot = direction == Direction::Encrypt ? round : 15 - round;
        m_subkeys[2 * slot] = (groups[0] << 24) | (groups[2] << 16) | (groups[4] << 8) | groups[6];
        m_subkeys[2 * slot + 1] =
            (groups[1] << 24) | (groups[3] << 16) | (groups[5] << 8) | groups[7];
    }
}

namespace {

// Enciphers or deciphers N blocks side by side. The rounds of one block form
// a chain of dependent table look-ups; running independent blocks in the same
// loop lets the processor overlap their latencies.
template <std::size_t N>
inline void processLanes(const std::uint32_t* keys, const std::uint8_t* in, std::uint8_t* out) {
    std::uint32_t l[N];
    std::uint32_t r[N];
    for (std::size_t b = 0; b < N; ++b) {
        l[b] = loadBigEndian(in + 8 * b);
        r[b] = loadBigEndian(in + 8 * b + 4);
        // Initial permutation, leaving both halves rotated left by one.
        swapBits(l[b], r[b], 4, 0x0f0f0f0f);
        swapBits(l[b], r[b], 16, 0x0000ffff);
        swapBits(r[b], l[b], 2, 0x33333333);
        swapBits(r[b], l[b], 8, 0x00ff00ff);
        r[b] = rotl(r[b], 1);
        const std::uint32_t t = (l[b] ^ r[b]) & 0xaaaaaaaa;
        l[b] ^= t;
        r[b] ^= t;
        l[b] = rotl(l[b], 1);
    }
    for (int round = 0; round < 16; round += 2) {
        for (std::size_t b = 0; b < N; ++b)
            l[b] ^= feistel(r[b], keys + 2 * round);
        for (std::size_t b = 0; b < N; ++b)
            r[b] ^= feistel(l[b], keys + 2 * round + 2);
    }
    for (std::size_t b = 0; b < N; ++b) {
        // Final permutation; the halves leave exchanged.
        r[b] = rotr(r[b], 1);
        const std::uint32_t t = (l[b] ^ r[b]) & 0xaaaaaaaa;
        l[b] ^= t;
        r[b] ^= t;
        l[b] = rotr(l[b], 1);
        swapBits(l[b], r[b], 8, 0x00ff00ff);
        swapBits(l[b], r[b], 2, 0x33333333);
        swapBits(r[b], l[b], 16, 0x0000ffff);
        swapBits(r[b], l[b], 4, 0x0f0f0f0f);
        storeBigEndian(r[b], out + 8 * b);
        storeBigEndian(l[b], out + 8 * b + 4);
    }
}

} // namespace

void Des::process(const std::uint8_t* in, std::uint8_t* out, std::size_t count) const {
    // Three lanes measured fastest here; four start to run out of registers.
    constexpr std::size_t kLanes = 3;
    std::size_t block = 0;
    for (; block + kLanes <= count; block += kLanes)
        processLanes<kLanes>(m_subkeys.data(), in + 8 * block, out + 8 * block);
    for (; block < count; ++block)
        processLanes<1>(m_subkeys.data(), in + 8 * block, out + 8 * block);
}

} // namespace kavimo
