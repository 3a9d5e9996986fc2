#include "screens/devicelist/HubButton.h"

#include "support/WaitFor.h"

#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// Width of the lit part of the button's picture: its title, drawn at its
// scale, not the blue focus frame round the button.
int litWidth(HubButton& button)
{
    const QImage picture = button.grab().toImage();
    int left = picture.width();
    int right = -1;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            const bool focusBlue = qBlue(pixel) > qRed(pixel) + 80 && qBlue(pixel) > qGreen(pixel) + 40;
            if (qGray(pixel) > 100 && !focusBlue) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return right - left;
}

// A press shrinks the button to nine tenths; the release springs it back and
// taps it; a press the window takes away comes back after its pause, untapped.
TEST(HubButton, ShrinksWhilePressedAndSpringsBack)
{
    QWidget window;
    window.resize(400, 80);
    auto* button = new HubButton(&window);
    button->setGeometry(window.rect());
    button->setText(QStringLiteral("Hub & Sources"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QSignalSpy taps(button, &HubButton::clicked);
    const int fullWidth = litWidth(*button);

    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return button->scale() == 0.9; }));
    EXPECT_NEAR(litWidth(*button), 0.9 * fullWidth, 3);
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(taps.size(), 1);
    ASSERT_TRUE(waitFor([&] { return button->scale() > 0.99; }, std::chrono::milliseconds(1500)));
    QTest::qWait(1100);
    EXPECT_DOUBLE_EQ(button->scale(), 1.0);

    QTest::mousePress(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return button->scale() == 0.9; }));
    button->hide();
    QTest::qWait(150);
    EXPECT_DOUBLE_EQ(button->scale(), 0.9);   // the pause before it returns
    ASSERT_TRUE(waitFor([&] { return button->scale() == 1.0; }));
    EXPECT_EQ(taps.size(), 1);
}

} // namespace
} // namespace kestrow::test
