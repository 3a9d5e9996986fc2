/*
 * Presses and releases a button through QTest and reads back the colours it shows for its border
 * and its line. The cases pair a tint, or none, with a line colour, and each builds its own button
 * so that no press state carries over.
 */
#include "widgets/SubmixSelectionActionButton.h"

#include <QTest>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

using Line = SubmixSelectionActionButton::Line;

// Pressed, the border and every line take alpha 0.5; released, alpha 1,
// which replaces a colour's own alpha rather than multiplying it.
TEST(SubmixSelectionActionButton, DimsWhilePressedAndRestoresOnRelease)
{
    struct Case {
        const char* what;
        std::optional<QColor> tint;
        QColor line;
    };
    const Case cases[] = {
        {"tinted", QColor(0, 255, 0), QColor(0, 255, 0)},
        {"no tint: no border", std::nullopt, QColor(255, 255, 255)},
        {"a translucent line", QColor(255, 0, 0), QColor(255, 255, 255, 100)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SubmixSelectionActionButton button;
        button.resize(56, 56);
        button.setTint(c.tint);
        button.setLines({Line{QStringLiteral("RENAME"), button.font(), c.line}});
        const Line& line = button.lines().front();
        EXPECT_EQ(button.shownBorderColor().has_value(), c.tint.has_value());
        EXPECT_EQ(button.shownColor(line), c.line) << "untouched until pressed";

        QTest::mousePress(&button, Qt::LeftButton);
        // Colours keep their alpha in 16 bits.
        EXPECT_NEAR(button.shownColor(line).alphaF(), 0.5, 1e-4);
        // An untinted button has no border colour, so reading its alpha would dereference an empty
        // optional.
        if (c.tint) {
            EXPECT_NEAR(button.shownBorderColor()->alphaF(), 0.5, 1e-4);
        }
        QTest::mouseRelease(&button, Qt::LeftButton);
        EXPECT_FLOAT_EQ(button.shownColor(line).alphaF(), 1.0f);
        // QColor::rgb() reports full alpha whatever the colour holds, so this compares red, green
        // and blue alone. That matters for the translucent line, which starts at alpha 100 and
        // ends at full alpha.
        EXPECT_EQ(button.shownColor(line).rgb(), c.line.rgb());
        if (c.tint) {
            EXPECT_FLOAT_EQ(button.shownBorderColor()->alphaF(), 1.0f);
        }
    }
}

} // namespace
} // namespace kestrow::test
