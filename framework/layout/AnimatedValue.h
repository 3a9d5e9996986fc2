#pragma once

#include <QColor>
#include <QEasingCurve>

#include <chrono>
#include <memory>
#include <optional>

namespace kestrow {

// Where animations read the time; tests hand in one they move by hand.
class AnimationClock {
public:
    virtual ~AnimationClock() = default;
    [[nodiscard]] virtual std::chrono::nanoseconds now() const = 0;
};

// The process's monotonic clock.
[[nodiscard]] std::shared_ptr<const AnimationClock> steadyAnimationClock();

// The duration and easing of a change, chosen by whoever makes the change.
struct AnimationTiming {
    std::chrono::milliseconds duration{0};
    QEasingCurve easing{QEasingCurve::Linear};
};

[[nodiscard]] inline qreal interpolate(qreal from, qreal to, qreal progress) { return from + (to - from) * progress; }
[[nodiscard]] QColor interpolate(const QColor& from, const QColor& to, qreal progress);

// A value with a model side (what it was last set to) and a presented side
// (what is on screen now, part way through an animation towards the model).
template <typename T>
class AnimatedValue {
public:
    explicit AnimatedValue(T initial, std::shared_ptr<const AnimationClock> clock = steadyAnimationClock())
        : model_(std::move(initial))
        , clock_(std::move(clock))
    {
    }

    [[nodiscard]] const T& modelValue() const { return model_; }

    [[nodiscard]] T presentedValue() const
    {
        if (!animation_)
            return model_;
        const qreal progress = progressAt(clock_->now());
        return progress >= 1 ? model_ : interpolate(animation_->from, model_, animation_->timing.easing.valueForProgress(progress));
    }

    [[nodiscard]] bool isAnimating() const { return animation_ && progressAt(clock_->now()) < 1; }

    // Moves the model to `to`; what is shown runs from `from` to it over the
    // timing's duration (a duration of zero shows `to` at once).
    void animate(const T& from, T to, const AnimationTiming& timing)
    {
        model_ = std::move(to);
        if (timing.duration.count() <= 0) {
            animation_.reset();
            return;
        }
        animation_ = Animation{from, clock_->now(), timing};
    }

    void set(T value)
    {
        model_ = std::move(value);
        animation_.reset();
    }

private:
    struct Animation {
        T from;
        std::chrono::nanoseconds start;
        AnimationTiming timing;
    };

    [[nodiscard]] qreal progressAt(std::chrono::nanoseconds now) const
    {
        const auto elapsed = std::chrono::duration<double>(now - animation_->start);
        const auto duration = std::chrono::duration<double>(animation_->timing.duration);
        if (elapsed.count() <= 0)
            return 0;
        return elapsed.count() >= duration.count() ? 1 : elapsed.count() / duration.count();
    }

    T model_;
    std::optional<Animation> animation_;
    std::shared_ptr<const AnimationClock> clock_;
};

} // namespace kestrow
