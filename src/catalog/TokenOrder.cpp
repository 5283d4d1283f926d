#include "catalog/TokenOrder.h"


namespace kavimo::catalog {
namespace {

// Labels live in [0, 2^63), so label + range width never overflows.
constexpr int kLabelBits = 63;
constexpr std::uint64_t kLabelEnd = std::uint64_t(1) << kLabelBits;
// Appending at the end leaves this much room, so a list that only grows at
// its end is never relabelled.
constexpr std::uint64_t kTailStep = std::uint64_t(1) << 32;
// Density bound: a range of 2^i labels may hold (2 / T)^i tokens.
constexpr double kT = 1.4;

} // namespace

void TokenOrder::reserve(std::size_t tokens) {
    m_label.reserve(tokens);
    m_prev.reserve(tokens);
    m_next.reserve(tokens);
}

void TokenOrder::release() {
    std::vector<std::uint64_t>().swap(m_label);
    std::vector<Token>().swap(m_prev);
    std::vector<Token>().swap(m_next);
    m_head = m_tail = None;
}

TokenOrder::Token TokenOrder::create() {
    m_label.push_back(0);
    m_prev.push_back(None);
    m_next.push_back(None);
    return Token(m_label.size() - 1);
}

// Puts t into the list right after `before` (None: at the front).
void TokenOrder::link(Token t, Token before) {
    const Token after = before == None ? m_head : m_next[before];
    m_prev[t] = before;
    m_next[t] = after;
    if (before == None)
        m_head = t;
    else
        m_next[before] = t;
    if (after == None)
        m_tail = t;
    else
        m_prev[after] = t;
}

TokenOrder::Token TokenOrder::pushBack() { return insertAfter(m_tail); }

TokenOrder::Token TokenOrder::insertBefore(Token after) { return insertAfter(m_prev[after]); }

TokenOrder::Token TokenOrder::insertAfter(Token before) {
    const Token t = create();
    if (before == None) { // only into an empty list: see the header
        link(t, None);
        m_label[t] = 0;
        return t;
    }
    auto gap = [&] {
        const std::uint64_t hi = m_next[before] == None ? kLabelEnd : m_label[m_next[before]];
        return hi - m_label[before];
    };
    if (gap() < 2)
        spreadAround(before);
    const bool atEnd = m_next[before] == None;
    const std::uint64_t half = gap() / 2;
    link(t, before);
    m_label[t] = m_label[before] + (atEnd && half > kTailStep ? kTailStep : half);
    return t;
}

// Relabels the smallest aligned label range around t whose token count is
// within the density bound, spreading its tokens evenly so that every token
// of the range has a free label after it.
void TokenOrder::spreadAround(Token t) {
    Token first = t;
    Token last = t;
    std::size_t count = 1;
    double limit = 1.0;
    for (int i = 1; i <= kLabelBits; ++i) {
        limit *= 2.0 / kT;
        const std::uint64_t width = std::uint64_t(1) << i;
        const std::uint64_t base = m_label[t] & ~(width - 1);
        const std::uint64_t top = base + width;
        while (m_prev[first] != None && m_label[m_prev[first]] >= base) {
            first = m_prev[first];
            ++count;
        }
        while (m_next[last] != None && m_label[m_next[last]] < top) {
            last = m_next[last];
            ++count;
        }
        // One more token is about to arrive in this range.
        if (double(count + 1) <= limit || i == kLabelBits) {
            const std::uint64_t step = width / (count + 1);
            std::uint64_t label = base;
            for (Token k = first;; k = m_next[k]) {
                m_label[k] = label;
                label += step;
                if (k == last)
                    break;
            }
            return;
        }
    }
}

} // namespace kavimo::catalog
