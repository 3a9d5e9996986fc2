#pragma once

#include <QWidget>

class QLabel;

namespace kestrow {

// A short tour of the program in words: the device list, a mixer's surface,
// knob sources and submixes, groups, a mixer's actions and the roles of
// several copies. Reached from the settings' tutorial row.
class TutorialScreen final : public QWidget {
    Q_OBJECT
public:
    explicit TutorialScreen(QWidget* parent = nullptr);

    QLabel* text() const { return text_; }

private:
    QLabel* text_;
};

} // namespace kestrow
