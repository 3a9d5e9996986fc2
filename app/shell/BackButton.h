#pragma once

#include <QAbstractButton>

namespace kestrow {

// The bar's way back: a chevron and the title of the screen it leads back to
// ("Back" when that screen has none), in the tint of the bar's other buttons
// and as tall as they are. It lights up under the pointer and dims while held.
class BackButton final : public QAbstractButton {
    Q_OBJECT
public:
    // A longer title is elided.
    static constexpr int maximumTitleWidth = 160;

    explicit BackButton(QWidget* parent = nullptr);

    // The title of the screen the button leads back to.
    void setTitle(const QString& title);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString shownTitle() const;
};

} // namespace kestrow
