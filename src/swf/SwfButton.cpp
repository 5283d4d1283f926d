/*
 * Reads a button definition tag (code 7 or 34) into a Button: its records, its action blocks and,
 * for code 7, a tint taken from an extra tag of code 23. Records are read up to a zero flags byte,
 * and each one names the looks it appears in with bits 0 to 3. Each of the four looks then becomes
 * a one-frame timeline of place tags built from the records that carry its bit, so a clip can show
 * it as it would a sprite's frame. Damaged records fail the whole parse with an error message,
 * while a damaged action block only ends the action list.
 */
#include "swf/SwfButton.h"

#include "swf/SwfRecordReader.h"

namespace kavimo::swf {

namespace {

// More than any button has; the tag's size bounds them anyway, but each
// record is kept up to four times over in the looks' timelines.
constexpr std::size_t kMaxRecords = 4096;
// Action blocks past this count are dropped without an error.
constexpr std::size_t kMaxActions = 4096;

// Filters are kept as the raw bytes between the reader's position before and after skipFilterList,
// so content must be the same bytes that in reads. For example, flags 0x13 give looks 0x3 (the
// first two) plus a filter list.
bool readRecords(SwfRecordReader& in, QByteArrayView content, Button& button, QString& error) {
    for (;;) {
        const std::uint8_t flags = in.u8();
        if (!in.ok()) {
            error = QStringLiteral("the button's records end early");
            return false;
        }
        if (flags == 0)
            return true;
        if (button.records.size() >= kMaxRecords) {
            error = QStringLiteral("the button has too many records");
            return false;
        }
        ButtonRecord r;
        r.looks = flags & 0x0f;
        r.characterId = in.u16();
        r.depth = in.u16();
        r.matrix = in.matrix();
        // Only version 2 records carry an alpha colour transform, filters (bit 0x10) and a blend
        // mode (bit 0x20).
        if (button.version == 2) {
            r.colorTransform = in.cxformWithAlpha();
            if (flags & 0x10) {
                const qsizetype start = in.position();
                skipFilterList(in);
                if (in.ok())
                    r.filters = content.sliced(start, in.position() - start).toByteArray();
            }
            if (flags & 0x20)
                r.blendMode = in.u8();
        }
        if (!in.ok()) {
            error = QStringLiteral("a button record is damaged");
            return false;
        }
        button.records.push_back(std::move(r));
    }
}

// at is an offset into content, and 0 means the tag has no action list. Each block starts with a
// 4-byte header whose size runs from that block's start to the next block's. For example, at 20
// with size 30 keeps bytes 24 to 49 as actions and moves on to 50.
void readConditionActions(QByteArrayView content, qsizetype at, Button& button) {
    while (at > 0 && at + 4 <= content.size() && button.actions.size() < kMaxActions) {
        SwfRecordReader in(content.sliced(at));
        const std::uint16_t size = in.u16();
        const std::uint8_t low = in.u8(), high = in.u8();
        ButtonAction a;
        // For example, low 0x08 and high 0x03 give conditions 0x108 and keyCode 1.
        a.conditions = std::uint16_t(low | ((high & 1) << 8));
        a.keyCode = high >> 1;
        // The last block (size 0) runs to the tag's end; a size that points
        // inside the block's own header or past the tag ends the list.
        const qsizetype end = size == 0 ? content.size() : at + size;
        if (size != 0 && (size < 4 || end > content.size()))
            return;
        a.actions = content.sliced(at + 4, end - at - 4).toByteArray();
        button.actions.push_back(std::move(a));
        if (size == 0)
            return;
        at = end;
    }
}

} // namespace

std::optional<Button> parseButton(const RawDefinition& definition,
                                  const std::vector<RawDefinition>* extras, QString& error) {
    if (definition.code != 7 && definition.code != 34) {
        error = QStringLiteral("not a button");
        return std::nullopt;
    }
    const QByteArrayView content(definition.content);
    SwfRecordReader in(content);
    Button button;
    button.id = in.u16();
    button.version = definition.code == 34 ? 2 : 1;
    qsizetype actionsAt = 0;
    if (button.version == 2) {
        button.trackAsMenu = in.u8() & 1;
        // The offset counts from the offset field itself, so actionsAt becomes a position in
        // content.
        const qsizetype offsetField = in.position();
        const std::uint16_t offset = in.u16();
        if (offset != 0)
            actionsAt = offsetField + offset;
    }
    if (!readRecords(in, content, button, error))
        return std::nullopt;
    if (button.version == 1) {
        // One block, run when the button is released over it.
        const QByteArrayView rest = in.rest();
        if (!rest.isEmpty())
            button.actions.push_back({CondOverDownToOverUp, 0, rest.toByteArray()});
        // Only the first readable code-23 tag tints the records; damaged ones are skipped.
        if (extras) {
            for (const RawDefinition& extra : *extras) {
                if (extra.code != 23)
                    continue;
                SwfRecordReader cx(extra.content);
                cx.u16(); // the button's id
                const ColorTransform tint = cx.cxform();
                if (!cx.ok())
                    continue;
                for (ButtonRecord& r : button.records)
                    r.colorTransform = tint;
                break;
            }
        }
    } else {
        readConditionActions(content, actionsAt, button);
    }

    // Look n takes the records whose looks bit n is set, and a blend mode of 0 stays unset on the
    // place tag.
    for (int look = 0; look < 4; ++look) {
        Frame frame;
        for (const ButtonRecord& r : button.records) {
            if (!(r.looks & (1 << look)))
                continue;
            PlaceObject p;
            p.version = 3;
            p.depth = r.depth;
            p.characterId = r.characterId;
            p.matrix = r.matrix;
            p.colorTransform = r.colorTransform;
            if (r.blendMode)
                p.blendMode = r.blendMode;
            p.filters = r.filters;
            frame.tags.emplace_back(std::move(p));
        }
        button.looks[std::size_t(look)].frames.push_back(std::move(frame));
        button.looks[std::size_t(look)].declaredFrameCount = 1;
    }
    return button;
}

} // namespace kavimo::swf
