/*
 * Checks three helpers. LoadSystemVolume puts the process volume on a slider with a maximum of 255
 * and stores a "tag" property; in every row of the table the position and the tag add up to 255.
 * CreateEmptyFile empties an existing file and throws std::runtime_error when the folder is
 * missing. IsFlashAvailable is true only when the injected player check returns true; it is false
 * when the check throws or is unset.
 */
#include "app/SharedRoutines.h"

#include "TempTree.h"
#include "platform/ProcessVolume.h"

#include <QSlider>
#include <gtest/gtest.h>

using namespace kavimo;

TEST(SharedRoutines, SystemVolumeOnTheTrackBar) {
    QSlider bar(Qt::Vertical);
    auto& volume = ProcessVolume::instance();
    const struct {
        std::uint32_t value;
        int position, tag;
    } cases[] = {{0xffffffffu, 0, 255}, {0x0000ffffu, 255, 0}, {0x80ff0000u, 127, 128}};
    for (const auto& c : cases) {
        volume.setValue(c.value);
        LoadSystemVolume(bar);
        EXPECT_EQ(bar.maximum(), 255);
        EXPECT_EQ(bar.value(), c.position);
        EXPECT_EQ(bar.property("tag").toInt(), c.tag);
    }
    // Leaves the process-wide ProcessVolume singleton at the first row's value, so later tests do
    // not inherit the value from the last row.
    volume.setValue(0xffffffffu);
}

TEST(SharedRoutines, CreateEmptyFileEmptiesOrThrows) {
    kavimo::test::TempTree tree;
    const QString file = tree.write("a.ini", "old");
    CreateEmptyFile(file);
    EXPECT_EQ(kavimo::test::TempTree::read(file), "");
    EXPECT_THROW(CreateEmptyFile(tree.path("no/such/folder/a.ini")), std::runtime_error);
}

TEST(SharedRoutines, PlayerCheckFailuresMeanUnavailable) {
    setPlayerControlCheck([] { return true; });
    EXPECT_TRUE(IsFlashAvailable());
    setPlayerControlCheck([]() -> bool { throw std::runtime_error("no player"); });
    EXPECT_FALSE(IsFlashAvailable());
    setPlayerControlCheck({});
    EXPECT_FALSE(IsFlashAvailable());
}
