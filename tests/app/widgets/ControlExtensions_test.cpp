#include "widgets/ButtonBorder.h"
#include "widgets/SystemItemImage.h"

#include <QPushButton>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

TEST(ButtonBorder, PropertiesReadBackWhatWasSetAlsoByName)
{
    QPushButton button;
    EXPECT_EQ(borderColor(button), std::nullopt);
    setBorderWidth(button, 2);
    setCornerRadius(button, 8);
    setBorderColor(button, QColor(0, 255, 0));
    EXPECT_EQ(borderWidth(button), 2);
    EXPECT_EQ(cornerRadius(button), 8);
    EXPECT_EQ(borderColor(button), QColor(0, 255, 0));
    // No colour leaves the first one.
    setBorderColor(button, std::nullopt);
    EXPECT_EQ(borderColor(button), QColor(0, 255, 0));
    // Style files set them by name.
    button.setProperty("borderWidth", 3.0);
    EXPECT_EQ(borderWidth(button), 3);
    EXPECT_TRUE(button.styleSheet().contains(QStringLiteral("border-radius: 8px")));
}

TEST(SystemItemImage, TemplatesTakeTheColourTheyAreShownIn)
{
    QImage shape(4, 4, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    shape.setPixelColor(1, 1, QColor(10, 20, 30));
    const QImage green = tinted(shape, Qt::green);
    EXPECT_EQ(green.pixelColor(1, 1), QColor(Qt::green));
    EXPECT_EQ(green.pixelColor(0, 0).alpha(), 0);
    // The desktop's symbol when its theme has one, in one colour either way.
    if (const std::optional<QImage> search = systemItemImage(SystemItem::search)) {
        EXPECT_FALSE(search->isNull());
    }
}

} // namespace
} // namespace kestrow
