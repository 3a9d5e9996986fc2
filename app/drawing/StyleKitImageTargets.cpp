/*
 * Remembers, for each of six images, the last set of target objects handed in, and pushes a newly
 * rendered image into those that have a setImage(QImage) method. The public getters and setters
 * only choose a slot and, for setters, the matching image function; targets() and assign() do the
 * work. The slots sit in one shared object behind a mutex, which is held while a slot is read or
 * swapped but not while images are rendered or targets are called.
 */
#include "drawing/StyleKit.h"

#include "drawing/DrawingLog.h"

#include <QMetaObject>

#include <array>
#include <cstddef>
#include <mutex>
#include <utility>

namespace kestrow {
namespace {

// The values index Collections::kept, so they must stay consecutive from 0 with CollectionCount
// last.
enum Collection : std::size_t {
    PresetLight1,
    PresetLight2,
    PresetLight3,
    PresetLight4,
    PresetLightOFF,
    NoMixersFoundIcon,
    CollectionCount,
};

struct Collections {
    std::mutex mutex; // guards kept
    // A slot is nullopt until its first assign(), which lets a getter tell "not set yet" from a
    // set that was given.
    std::array<std::optional<StyleKit::ImageTargets>, CollectionCount> kept;
};

Collections& collections()
{
    static Collections instance;
    return instance;
}

std::optional<StyleKit::ImageTargets> targets(Collection collection)
{
    Collections& all = collections();
    const std::lock_guard lock(all.mutex);
    // The copy is made before the lock is released, so the caller can walk it while another thread
    // assigns.
    return all.kept[collection];
}

bool takesImages(const QObject* target)
{
    // indexOfMethod() returns -1 when the signature is absent, and the null test must come first
    // because metaObject() is called on the target.
    return target != nullptr && target->metaObject()->indexOfMethod("setImage(QImage)") >= 0;
}

void assign(Collection collection, StyleKit::ImageTargets targets, QImage (*image)(qreal))
{
    Collections& all = collections();
    std::optional<StyleKit::ImageTargets> released;
    {
        const std::lock_guard lock(all.mutex);
        // Passes targets as a copy, not moved, because the loop below still needs it.
        released = std::exchange(all.kept[collection], targets);
    }
    released.reset(); // outside the lock: a target's destructor may assign again
    for (const auto& target : targets) {
        if (!takesImages(target.get())) {
            qCWarning(drawingLog) << "Image target takes no setImage(QImage):" << target.get();
            continue;
        }
        // The image is rendered again for each target. With the default connection type the call
        // runs at once for a target of this thread and is queued for one living in another.
        QMetaObject::invokeMethod(target.get(), "setImage", Q_ARG(QImage, image(StyleKit::mainScreenDevicePixelRatio())));
    }
}

} // namespace

std::optional<StyleKit::ImageTargets> StyleKit::presetLight1Targets()
{
    return targets(PresetLight1);
}

void StyleKit::setPresetLight1Targets(ImageTargets targets)
{
    assign(PresetLight1, std::move(targets), &imageOfPresetLight1);
}

std::optional<StyleKit::ImageTargets> StyleKit::presetLight2Targets()
{
    return targets(PresetLight2);
}

void StyleKit::setPresetLight2Targets(ImageTargets targets)
{
    assign(PresetLight2, std::move(targets), &imageOfPresetLight2);
}

std::optional<StyleKit::ImageTargets> StyleKit::presetLight3Targets()
{
    return targets(PresetLight3);
}

void StyleKit::setPresetLight3Targets(ImageTargets targets)
{
    assign(PresetLight3, std::move(targets), &imageOfPresetLight3);
}

std::optional<StyleKit::ImageTargets> StyleKit::presetLight4Targets()
{
    return targets(PresetLight4);
}

void StyleKit::setPresetLight4Targets(ImageTargets targets)
{
    assign(PresetLight4, std::move(targets), &imageOfPresetLight4);
}

std::optional<StyleKit::ImageTargets> StyleKit::presetLightOFFTargets()
{
    return targets(PresetLightOFF);
}

void StyleKit::setPresetLightOFFTargets(ImageTargets targets)
{
    assign(PresetLightOFF, std::move(targets), &imageOfPresetLightOFF);
}

std::optional<StyleKit::ImageTargets> StyleKit::noMixersFoundIconTargets()
{
    return targets(NoMixersFoundIcon);
}

void StyleKit::setNoMixersFoundIconTargets(ImageTargets targets)
{
    assign(NoMixersFoundIcon, std::move(targets), &imageOfNoMixersFoundIcon);
}

} // namespace kestrow
