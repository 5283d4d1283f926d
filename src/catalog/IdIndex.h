#pragma once

#include <QHashFunctions>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace kavimo::catalog {

// Maps an id text to one node number. The texts are not copied: KeyOf turns a
// node number back into its id, so an entry costs eight bytes. Open
// addressing with linear probing, at most half full; hashing is keyed per
// process, so a file cannot be written to make the probes long.
template <class KeyOf>
class IdIndex {
public:
    static constexpr std::uint32_t None = 0xffffffffu;

    explicit IdIndex(KeyOf keyOf) : m_keyOf(keyOf) {}

    std::uint32_t find(std::string_view key) const {
        if (m_slots.empty())
            return None;
        const std::uint32_t h = hashOf(key);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            const Slot& s = m_slots[i];
            if (s.node == None)
                return None;
            if (s.hash == h && m_keyOf(s.node) == key)
                return s.node;
        }
    }

    // Starts loading the slot where key lives or will go, so that a later
    // find() or slot() for it does not wait on memory.
    void prefetch(std::string_view key) const {
        if (!m_slots.empty())
            __builtin_prefetch(&m_slots[hashOf(key) & m_mask]);
    }

    // The slot for key: its node, or None with the slot reserved for a node
    // that the caller stores through the returned reference.
    std::uint32_t& slot(std::string_view key) {
        if ((m_size + 1) * 2 > m_slots.size())
            grow();
        const std::uint32_t h = hashOf(key);
        for (std::size_t i = h & m_mask;; i = (i + 1) & m_mask) {
            Slot& s = m_slots[i];
            if (s.node == None) {
                s.hash = h;
                ++m_size;
                return s.node;
            }
            if (s.hash == h && m_keyOf(s.node) == key)
                return s.node;
        }
    }

    void release() {
        std::vector<Slot>().swap(m_slots);
        m_size = 0;
        m_mask = 0;
    }

private:
    struct Slot {
        std::uint32_t node = None;
        std::uint32_t hash = 0;
    };

    // Multiply-and-fold over 8-byte words, keyed with the process's random
    // hash seed; ids are short, so this beats a general-purpose hash here.
    static std::uint64_t fold(std::uint64_t a, std::uint64_t b) {
        const unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
        return std::uint64_t(r) ^ std::uint64_t(r >> 64);
    }
    static std::uint32_t hashOf(std::string_view key) {
        static const std::uint64_t seed = std::uint64_t(QHashSeed::globalSeed()) ^ 0x9e3779b97f4a7c15ull;
        constexpr std::uint64_t k1 = 0xa0761d6478bd642full;
        constexpr std::uint64_t k2 = 0xe7037ed1a0b428dbull;
        std::uint64_t h = seed ^ (key.size() * k1);
        const char* p = key.data();
        std::size_t n = key.size();
        for (; n >= 8; p += 8, n -= 8) {
            std::uint64_t w;
            std::memcpy(&w, p, 8);
            h = fold(h ^ w, k2);
        }
        std::uint64_t tail = 0;
        if (n != 0)
            std::memcpy(&tail, p, n);
        h = fold(h ^ tail ^ k1, k2 ^ (n + 1));
        return std::uint32_t(h ^ (h >> 32));
    }

    void grow() {
        std::vector<Slot> old;
        old.swap(m_slots);
        m_slots.assign(old.empty() ? 1024 : old.size() * 2, Slot{});
        m_mask = m_slots.size() - 1;
        for (const Slot& s : old) {
            if (s.node == None)
                continue;
            std::size_t i = s.hash & m_mask;
            while (m_slots[i].node != None)
                i = (i + 1) & m_mask;
            m_slots[i] = s;
        }
    }

    KeyOf m_keyOf;
    std::vector<Slot> m_slots;
    std::size_t m_size = 0;
    std::size_t m_mask = 0;
};

} // namespace kavimo::catalog
