#pragma once

#include "widgets/PictureLabel.h"

#include <QFont>

namespace kestrow {

// A one-line caption centred in its frame, its font shrunk as far as it takes
// to fit the frame's width, and past that elided: a caption wider than its
// frame would lose its first and last letters.
class FittedCaption : public PictureLabel {
    Q_OBJECT
public:
    FittedCaption(const QString& text, const QFont& font, QWidget* parent);

    void setCaption(const QString& text);
    // The whole caption, however it is shown.
    QString caption() const { return caption_; }
    // The caption's size when it fits.
    void setCaptionFont(const QFont& font);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();

    QFont font_;
    QString caption_;
};

} // namespace kestrow
