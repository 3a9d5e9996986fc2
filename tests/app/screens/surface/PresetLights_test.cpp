#include "screens/surface/PresetLightsCell.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// The lit preset shows at the dirty write; a dirty preset blinks dark and lit;
// a number outside 1-4 lights nothing.
TEST(PresetLights, ShowThePresetAndBlinkWhileModified)
{
    PresetLightsCell lights;
    EXPECT_EQ(lights.shownLight(), 0);
    lights.setPresetNumber(3);
    EXPECT_EQ(lights.shownLight(), 0) << "the number waits for the dirty write";
    lights.setDirty(false);
    EXPECT_EQ(lights.shownLight(), 3);
    EXPECT_FALSE(lights.isBlinking());

    lights.setDirty(true);
    EXPECT_TRUE(lights.isBlinking());
    EXPECT_EQ(lights.shownLight(), 3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return lights.shownLight() == 0; }, 60000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lights.shownLight() == 3; }, 60000));

    lights.setPresetNumber(-1);
    lights.setDirty(false);
    EXPECT_FALSE(lights.isBlinking());
    EXPECT_EQ(lights.shownLight(), 0);
    EXPECT_EQ(lights.presetNumber(), 0);
}

} // namespace
} // namespace kestrow::test
