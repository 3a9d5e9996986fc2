#pragma once

#include "shell/MixerDetail.h"

#include <QWidget>

class QLabel;

namespace kestrow {

// The detail column's screen until the mixer's control surface takes its
// place: the opened mixer's name and id, or that no mixer is open.
class OpenedMixerScreen final : public QWidget, public MixerDetail {
    Q_OBJECT
public:
    explicit OpenedMixerScreen(QWidget* parent = nullptr);

    void showMixer(const std::optional<Mixer>& mixer) override;

    QString shownName() const;

private:
    QLabel* name_;
    QLabel* detail_;
};

} // namespace kestrow
