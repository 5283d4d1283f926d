// The player requests as sent, and how their replies are read.
#include "platform/FlashCallTarget.h"
#include "playback/FlashProtocol.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <optional>

namespace kavimo {
namespace {

// Each request must match byte for byte the XML the player expects; seek puts its argument in a
// number element, zero and negatives included.
TEST(FlashProtocol, RequestTextsAreExact) {
    EXPECT_EQ(playPauseRequest().toStdString(),
              R"(<invoke name="sendEvent"><arguments><string>playpause</string></arguments></invoke>)");
    EXPECT_EQ(durationRequest().toStdString(), R"(<invoke name="getDuration"></invoke>)");
    EXPECT_EQ(positionRequest().toStdString(), R"(<invoke name="getPosition"></invoke>)");
    EXPECT_EQ(playStateRequest().toStdString(), R"(<invoke name="getPlayState"></invoke>)");
    EXPECT_EQ(seekRequest(75).toStdString(),
              R"(<invoke name="sendEvent"><arguments><string>position</string><number>75</number></arguments></invoke>)");
    EXPECT_TRUE(seekRequest(0).contains(QStringLiteral("<number>0</number>")));
    EXPECT_TRUE(seekRequest(-1).contains(QStringLiteral("<number>-1</number>")));
}

TEST(FlashProtocol, ReadsNumberReplies) {
    // Halves round to the even neighbour (12.5 to 12, 13.5 to 14, -2.5 to -2), and above a half
    // rounds up; tag names ignore case, spaces around the number are dropped, and exponents and
    // one leading plus are accepted.
    const struct {
        const char* reply;
        std::optional<int> value;
    } cases[] = {
        {"<number>12.5</number>", 12},
        {"<number>13.5</number>", 14},
        {"<number>-2.5</number>", -2},
        {"<number>12.51</number>", 13},
        {"<NUMBER>7</NUMBER>", 7},
        {"<Number> 3 </Number>", 3},
        {"<number>1E3</number>", 1000},
        {"<number>0</number>", 0},
        {"<number>2147483647</number>", 2147483647},
        {"<string>12</string>", std::nullopt},
        {"<undefined/>", std::nullopt},
        {"", std::nullopt},
        {"<number></number>", std::nullopt},
        {"<number>nan</number>", std::nullopt},
        {"<number>inf</number>", std::nullopt},
        {"<number>1e12</number>", std::nullopt}, // beyond 32 bits
        {"<number>12,5</number>", std::nullopt},
        {"<number>+5</number>", 5},
        {"<number>+-5</number>", std::nullopt},
        {"<number>0x10</number>", std::nullopt},
        {"<number>1</number><number>2</number>", 12}, // tags go wherever they are
    };
    // No number element, an empty or non-numeric body, a comma, hex or a value past 32 bits all
    // give no value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(readNumberReply(QString::fromUtf8(c.reply)), c.value);
    }
}

// A control that answers from a script and records what it was asked.
class ScriptedControl : public FlashCallTarget {
public:
    // Records the request before failing, so calls that end in FlashCallError still show up in
    // requests.
    QString CallFunction(const QString& request) override {
        requests.append(request);
        if (fails)
            throw FlashCallError("no movie");
        return reply;
    }
    QString reply;
    bool fails = false;
    QStringList requests;
};

TEST(FlashProtocol, FailuresGiveTheirResults) {
    ScriptedControl control;
    control.reply = QStringLiteral("<number>12.5</number>");
    // 12.5 rounds to 12 for each getter.
    EXPECT_EQ(flvDuration(control), 12);
    EXPECT_EQ(flvPosition(control), 12);
    EXPECT_EQ(flvPlayState(control), 12);

    for (const char* reply : {"<string>x</string>", "", "<undefined/>"}) {
        SCOPED_TRACE(reply);
        control.reply = QString::fromUtf8(reply);
        // An unreadable reply counts as zero for duration and position but -1 for the play state,
        // the same results a failing call gives.
        EXPECT_EQ(flvDuration(control), 0);
        EXPECT_EQ(flvPosition(control), 0);
        EXPECT_EQ(flvPlayState(control), -1);
    }
    control.fails = true;
    EXPECT_EQ(flvDuration(control), 0);
    EXPECT_EQ(flvPosition(control), 0);
    EXPECT_EQ(flvPlayState(control), -1);
    control.requests.clear();
    // The commands swallow the failure, and both requests are still sent in order.
    EXPECT_NO_THROW(flvTogglePause(control));
    EXPECT_NO_THROW(flvSeek(control, 75));
    EXPECT_EQ(control.requests, QStringList({playPauseRequest(), seekRequest(75)}));
}

} // namespace
} // namespace kavimo
