#pragma once

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QVariantAnimation>

#include <cstdint>
#include <map>
#include <set>

namespace kestrow {

// The rows' own motion: a mixer's picture pulses to 110 % and snaps back when
// its row shows new data, and a row that becomes highlighted turns dark grey
// with the kit's selection spring, one that stops being so black again with
// its deselection ease. The rows are painted from what this holds.
class MixerRowAnimations final : public QObject {
    Q_OBJECT
public:
    static constexpr int pulseMs = 150;
    static constexpr double pulseScale = 1.1;
    static const QColor highlighted;
    static const QColor plain;

    explicit MixerRowAnimations(QObject* parent = nullptr) : QObject(parent) {}

    // Starts a pulse of the row's picture, unless one is under way.
    void pulse(std::uint16_t id);
    double iconScale(std::uint16_t id) const;

    // The rows that are highlighted now; those that changed are animated to
    // their new look, or set at once when `animated` is false.
    void setHighlighted(const std::set<std::uint16_t>& ids, bool animated = true);
    bool isHighlighted(std::uint16_t id) const { return highlighted_.contains(id); }
    QColor background(std::uint16_t id) const;

signals:
    // Something a row shows changed; the rows are painted again.
    void changed();

private:
    std::map<std::uint16_t, QPointer<QVariantAnimation>> pulses_;
    std::set<std::uint16_t> highlighted_;
    std::map<std::uint16_t, QColor> backgrounds_;
    std::map<std::uint16_t, int> generations_;
};

} // namespace kestrow
