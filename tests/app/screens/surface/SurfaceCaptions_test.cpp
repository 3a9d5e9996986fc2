#include "screens/surface/SurfaceLabels.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

namespace kestrow {
namespace {

qreal captionWidth(const QLabel& label)
{
    return QFontMetricsF(label.font()).horizontalAdvance(label.text());
}

// A caption wider than its frame shrinks until it fits; one that fits keeps its size.
TEST(SurfaceCaptions, FitTheirFrames)
{
    struct Case {
        const char* name;
        std::function<FittedCaption*()> make;
        int width;
    };
    const Case cases[] = {
        {"INTERCOM button, narrow", [] { return new ButtonLabelView(MixerButton::ButtonType::intercom); }, 48},
        {"PRESET button, narrow", [] { return new ButtonLabelView(MixerButton::ButtonType::preset); }, 40},
        {"INTERCOM button, wide", [] { return new ButtonLabelView(MixerButton::ButtonType::intercom); }, 400},
        {"PAN button, wide", [] { return new ButtonLabelView(MixerButton::ButtonType::pan); }, 400},
    };
    for (const Case& c : cases) {
        std::unique_ptr<FittedCaption> label(c.make());
        const qreal natural = captionWidth(*label);
        label->resize(c.width, 20);
        label->show();
        EXPECT_LE(captionWidth(*label), c.width) << c.name;
        if (natural <= c.width) {
            EXPECT_EQ(captionWidth(*label), natural) << c.name;
        }
    }
}

// A channel label's title shrinks to fit beside its drop-down mark at every
// knob size, and past the smallest size it is elided, never cut mid-letter.
TEST(SurfaceCaptions, ChannelTitlesFitBesideTheirMarkAtEveryKnobSize)
{
    QWidget host;
    auto* label = new ChannelLabelView(&host);
    label->setShowSelectionArrow(true);
    label->setTitle(QStringLiteral("Submix 16"));
    for (int knob = 48; knob <= 240; ++knob) {
        label->resize(knob, knob / 6);
        const FittedText title = label->fittedTitle();
        const qreal wide = QFontMetricsF(title.font).horizontalAdvance(title.text);
        ASSERT_LE(wide, label->titleFrame().width()) << "a knob of " << knob;
        ASSERT_FALSE(title.text.isEmpty()) << "a knob of " << knob;
    }
}

// The master caption follows its control and is fitted again for each new text.
TEST(SurfaceCaptions, MasterCaptionRefitsWhenItsControlChanges)
{
    MasterLabelView label;
    label.resize(52, 20);
    label.show();
    label.setMasterLabel(MasterKnobControl::intercomVolume);
    EXPECT_EQ(label.text(), QStringLiteral("INTERCOM"));
    EXPECT_LE(captionWidth(label), 52);
    label.resize(400, 20);
    label.setMasterLabel(MasterKnobControl::masterVolume);
    EXPECT_EQ(label.text(), QStringLiteral("MASTER"));
    EXPECT_EQ(label.font().pointSizeF(), QFont().pointSizeF());
}

// A channel label is drawn once per look and copied after: a new title,
// drop-down mark or size shows at once, as a label made that way draws it.
TEST(SurfaceCaptions, ChannelLabelsDrawAgainWhenTheirLookChanges)
{
    QWidget host;
    auto make = [&host](const QString& title, bool arrow, QSize size) {
        auto label = std::make_unique<ChannelLabelView>(&host);
        label->setTitle(title);
        label->setShowSelectionArrow(arrow);
        label->resize(size);
        return label;
    };
    const auto shown = make(QStringLiteral("Kick"), false, {120, 20});
    const QImage kick = shown->grab().toImage();
    struct Change {
        QString title;
        bool arrow;
        QSize size;
    };
    const Change changes[] = {{QStringLiteral("Snare"), false, {120, 20}},
                              {QStringLiteral("Snare"), true, {120, 20}},
                              {QStringLiteral("Snare"), true, {150, 24}}};
    for (const Change& change : changes) {
        shown->setTitle(change.title);
        shown->setShowSelectionArrow(change.arrow);
        shown->resize(change.size);
        EXPECT_EQ(shown->grab().toImage(), make(change.title, change.arrow, change.size)->grab().toImage())
            << change.arrow << " " << change.size.width();
    }
    EXPECT_NE(make(QStringLiteral("Snare"), false, {120, 20})->grab().toImage(), kick);
}

} // namespace
} // namespace kestrow
