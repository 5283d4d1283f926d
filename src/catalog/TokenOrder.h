#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kavimo::catalog {

// A list of tokens kept in order with integer labels, so that comparing the
// positions of two tokens costs one comparison however the list was built.
// Insertions anywhere cost O(log n) amortised: when two neighbours run out of
// room between their labels, the smallest surrounding label range that is
// sparse enough is spread out evenly (the list-labelling scheme of Bender,
// Cole, Demaine, Farach-Colton and Zito).
class TokenOrder {
public:
    using Token = std::uint32_t;
    static constexpr Token None = 0xffffffffu;

    void reserve(std::size_t tokens);
    std::size_t size() const { return m_label.size(); }

    // Each call creates the next token (0, 1, 2 ...) and returns it.
    // insertBefore needs a token that is not the first one, insertAfter an
    // existing token (or None while the list is empty).
    Token pushBack();
    Token insertAfter(Token before);
    Token insertBefore(Token after);

    bool less(Token a, Token b) const { return m_label[a] < m_label[b]; }
    Token next(Token t) const { return m_next[t]; }
    Token first() const { return m_head; }

    void release(); // frees all memory

private:
    Token create();
    void link(Token t, Token before);
    void spreadAround(Token t);

    std::vector<std::uint64_t> m_label;
    std::vector<Token> m_prev;
    std::vector<Token> m_next;
    Token m_head = None;
    Token m_tail = None;
};

} // namespace kavimo::catalog
