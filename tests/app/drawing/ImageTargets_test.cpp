/*
 * Drives the image targets of six StyleKit pictures through one loop, checking which objects a
 * setter keeps, what it hands them and how long it holds them. A table pairs each picture's
 * getter, setter and image function. The targets sit behind plain functions, so their state
 * outlives a row, and the first check needs a process in which nothing has assigned them yet.
 */
#include "drawing/StyleKit.h"

#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kestrow {
namespace {

// Takes an image the way an image view does, and remembers which.
class ImageHolder : public QObject {
    Q_OBJECT
public:
    // Q_INVOKABLE registers the method with Qt's meta-object system, so it can be called by name
    // on a plain QObject. Equal cache keys mean shared image data, not a second drawing that
    // happens to match.
    Q_INVOKABLE void setImage(const QImage& image) { received.push_back(image.cacheKey()); }
    std::vector<qint64> received;
};

TEST(ImageTargets, AssigningKeepsTheObjectsAndHandsEachTheKeptImageInOrder)
{
    struct Case {
        const char* name;
        std::optional<StyleKit::ImageTargets> (*targets)();
        void (*assign)(StyleKit::ImageTargets);
        QImage (*image)(qreal);
    };
    const Case cases[] = {
        {"presetLight1", &StyleKit::presetLight1Targets, &StyleKit::setPresetLight1Targets, &StyleKit::imageOfPresetLight1},
        {"presetLight2", &StyleKit::presetLight2Targets, &StyleKit::setPresetLight2Targets, &StyleKit::imageOfPresetLight2},
        {"presetLight3", &StyleKit::presetLight3Targets, &StyleKit::setPresetLight3Targets, &StyleKit::imageOfPresetLight3},
        {"presetLight4", &StyleKit::presetLight4Targets, &StyleKit::setPresetLight4Targets, &StyleKit::imageOfPresetLight4},
        {"presetLightOFF", &StyleKit::presetLightOFFTargets, &StyleKit::setPresetLightOFFTargets,
         &StyleKit::imageOfPresetLightOFF},
        {"noMixersFoundIcon", &StyleKit::noMixersFoundIconTargets, &StyleKit::setNoMixersFoundIconTargets,
         &StyleKit::imageOfNoMixersFoundIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(c.targets().has_value());
        c.assign({});
        ASSERT_TRUE(c.targets().has_value());
        EXPECT_TRUE(c.targets()->empty());

        auto first = std::make_shared<ImageHolder>();
        auto second = std::make_shared<ImageHolder>();
        const std::weak_ptr<ImageHolder> firstAlive = first;
        {
            auto refuses = std::make_shared<QObject>(); // no setImage: left alone
            const StyleKit::ImageTargets given{first, refuses, second, first};
            c.assign(given);
            EXPECT_EQ(*c.targets(), given);
        }
        const qint64 kept = c.image(StyleKit::mainScreenDevicePixelRatio()).cacheKey();
        // first was listed twice and so receives the image twice; second was listed once.
        EXPECT_EQ(first->received, (std::vector<qint64>{kept, kept}));
        EXPECT_EQ(second->received, std::vector<qint64>{kept});

        // The block's own list has gone out of scope, so after this reset no pointer in the test
        // keeps the object alive.
        first.reset();
        EXPECT_FALSE(firstAlive.expired()); // the collection holds it
        c.assign({});
        EXPECT_TRUE(firstAlive.expired());
        EXPECT_EQ(second->received.size(), 1u); // handed once, never again
    }
}

} // namespace
} // namespace kestrow

#include "ImageTargets_test.moc"
