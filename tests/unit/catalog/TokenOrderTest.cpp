#include "catalog/TokenOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using kavimo::catalog::TokenOrder;

namespace {

// The labels must agree with a plain list after every kind of insertion,
// including long runs at one spot, which exhaust the room between labels.
void expectSameOrder(const TokenOrder& order, const std::vector<TokenOrder::Token>& reference) {
    std::vector<TokenOrder::Token> walked;
    for (auto t = order.first(); t != TokenOrder::None; t = order.next(t))
        walked.push_back(t);
    ASSERT_EQ(walked, reference);
    for (std::size_t i = 1; i < reference.size(); ++i)
        ASSERT_TRUE(order.less(reference[i - 1], reference[i])) << "at " << i;
}

TEST(TokenOrder, MatchesAPlainListUnderRandomInsertions) {
    std::mt19937 rng(12345);
    TokenOrder order;
    std::vector<TokenOrder::Token> reference{order.pushBack()};
    for (int i = 0; i < 20000; ++i) {
        const std::size_t at = rng() % reference.size();
        switch (rng() % 3) {
        case 0:
            reference.push_back(order.pushBack());
            break;
        case 1:
            reference.insert(reference.begin() + long(at) + 1, order.insertAfter(reference[at]));
            break;
        default:
            if (at == 0)
                break;
            reference.insert(reference.begin() + long(at), order.insertBefore(reference[at]));
        }
    }
    expectSameOrder(order, reference);
}

TEST(TokenOrder, SurvivesLongRunsAtOneSpot) {
    TokenOrder order;
    const auto first = order.pushBack();
    const auto last = order.pushBack();
    // Always just before the last token, then always right after the first:
    // the two ways children pile up in front of their parent's end.
    constexpr int kRun = 100000;
    std::vector<TokenOrder::Token> before(kRun), after(kRun);
    for (auto& t : before)
        t = order.insertBefore(last);
    for (auto& t : after)
        t = order.insertAfter(first);
    std::vector<TokenOrder::Token> reference{first};
    for (auto it = after.rbegin(); it != after.rend(); ++it)
        reference.push_back(*it);
    for (auto t : before)
        reference.push_back(t);
    reference.push_back(last);
    expectSameOrder(order, reference);
}

} // namespace
