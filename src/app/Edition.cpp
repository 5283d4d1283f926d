/*
 * Maps an edition number to its window title, single-instance name and bar title through one fixed
 * table. The search skips the table's last row, so that row serves as the answer for any number
 * not listed.
 */
#include "app/Edition.h"

#include <algorithm>
#include <iterator>

namespace kavimo {
namespace {

struct EditionRow {
    int edition;
    const char* title;
    const char* mutexName;
    const char* barTitle;
};

// The full edition is the last row; it answers every number not listed.
constexpr EditionRow kEditions[] = {
    {21, "卡维莫学拼音", "pinyin", "学拼音"},  {22, "卡维莫儿歌", "erge", "儿歌精选"},
    {23, "卡维莫学汉字", "hanzi", "幼儿识字"}, {24, "卡维莫学数学", "shuxue", "学数学"},
    {25, "卡维莫英语", "yinyu", "幼儿英语"},   {0, "卡维莫精品版", "jingpin", "精品版"},
};

} // namespace

EditionInfo editionInfo(int edition) {
    // find_if returns last when nothing matches, so an unlisted number such as 0 or 99 gets the
    // full edition's row; the table must never be empty.
    const auto last = std::prev(std::end(kEditions));
    const auto row = std::find_if(std::begin(kEditions), last,
                                  [edition](const EditionRow& r) { return r.edition == edition; });
    return {QString::fromUtf8(row->title), QString::fromLatin1(row->mutexName),
            QString::fromUtf8(row->barTitle)};
}

QString channelHint(int channel) {
    return channel == 21 ? QStringLiteral("提示:\"练\"暂不可用") : QString();
}

} // namespace kavimo
