#include "app/Edition.h"

namespace kavimo {

EditionInfo editionInfo(int edition) {
    switch (edition) {
    case 21: return {QStringLiteral("卡维莫学拼音"), QStringLiteral("pinyin")};
    case 22: return {QStringLiteral("卡维莫儿歌"), QStringLiteral("erge")};
    case 23: return {QStringLiteral("卡维莫学汉字"), QStringLiteral("hanzi")};
    case 24: return {QStringLiteral("卡维莫学数学"), QStringLiteral("shuxue")};
    case 25: return {QStringLiteral("卡维莫英语"), QStringLiteral("yinyu")};
    default: return {QStringLiteral("卡维莫精品版"), QStringLiteral("jingpin")};
    }
}

} // namespace kavimo
