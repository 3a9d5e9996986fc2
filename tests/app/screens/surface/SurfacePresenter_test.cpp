/*
 * Opens an action sheet from a button flush with its window's right edge and compares the
 * resulting menu's frame with what the placement code computes for the same button, sheet size and
 * window.
 */
#include "layout/PopUpPlacement.h"
#include "screens/surface/SurfacePresenter.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace kestrow::test {
namespace {

// A sheet opened from a button at the window's right edge opens on its left,
// inside the window.
TEST(WidgetSurfacePresenter, TheSheetOpensBesideItsButtonInsideTheWindow)
{
    QWidget window;
    window.setGeometry(20, 30, 640, 420);
    auto* preset = new QPushButton(QStringLiteral("PRESET"), &window);
    preset->setGeometry(560, 180, 80, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    WidgetSurfacePresenter().presentActionSheet(QStringLiteral("Preset Options"),
                                                {{QStringLiteral("Save"), {}}, {QStringLiteral("Recall"), {}}}, *preset);
    // The sheet is found as a child of the button, named by its title; it outlives the temporary
    // presenter that opened it.
    auto* sheet = preset->findChild<QMenu*>(QStringLiteral("Preset Options"));
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    // Both rectangles are in global coordinates, to match the geometry of a top-level menu.
    const QRect opener(preset->mapToGlobal(QPoint()), preset->size());
    const QRect room(window.mapToGlobal(QPoint()), window.size());
    EXPECT_EQ(sheet->geometry(), PopUpPlacement::beside(opener, sheet->size(), room).frame);
    EXPECT_LT(sheet->geometry().right(), opener.left());
    EXPECT_TRUE(room.contains(sheet->geometry()));
    sheet->close();
}

} // namespace
} // namespace kestrow::test
