/*
 * Shows a fixed help text in a scrolling label. The topics are turned into one HTML string when
 * the screen is constructed, and the label wraps it to the width of the scroll area around it.
 */
#include "screens/appsettings/TutorialScreen.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kestrow {

namespace {

// Points at string literals, which live as long as the program, so a topic owns nothing. The text
// is read as UTF-8.
struct Topic {
    const char* heading;
    const char* text;
};

// The order here is the order on the screen. A topic added to the array appears without further
// changes, as tutorialText walks the whole of it.
constexpr Topic topics[] = {
    {"The Device List",
     "The hub and every mixer on the network appear in the list, in their groups. A mixer that goes silent "
     "moves to Disconnected Mixers until it answers again. The hub button opens the hub's status, meters and "
     "input channel names."},
    {"A Mixer's Surface",
     "Click a mixer to open its knobs and buttons beside the list. Drag a knob up or right to turn it up; the "
     "mouse wheel and the arrow keys turn a focused knob. The button at the top left of the surface hides the "
     "list, so the surface fills the window."},
    {"Knob Sources and Submixes",
     "Click a knob's name to choose the input channel or submix it plays. The save button at the top right of "
     "the surface keeps the current mix as a submix that a single knob can play."},
    {"Groups",
     "Drag mixers onto a group, onto NEW GROUP or onto UNGROUP to arrange them. Mixers of one group can share "
     "their master and aux volumes."},
    {"A Mixer's Actions",
     "Right-click a mixer in the list to rename it, make its lights flash, zero out its mix, send it a text "
     "message or send its mix to other mixers."},
    {"Several Copies",
     "Copies of Kestrow on one network find each other: one is the server and talks to the hardware, the others "
     "are its clients. The role button at the top of the list shows and changes this copy's role."},
};

// Headings and texts are plain text and are escaped, so a character such as < is shown instead of
// starting a tag. Passing both to one arg call fills the places in a single step, so a %2 inside a
// heading would not be replaced.
QString tutorialText()
{
    QString html;
    for (const Topic& topic : topics)
        html += QStringLiteral("<h3>%1</h3><p>%2</p>")
                    .arg(QString::fromUtf8(topic.heading).toHtmlEscaped(), QString::fromUtf8(topic.text).toHtmlEscaped());
    return html;
}

} // namespace

TutorialScreen::TutorialScreen(QWidget* parent) : QWidget(parent), text_(new QLabel(tutorialText()))
{
    setWindowTitle(QStringLiteral("Tutorial"));
    text_->setWordWrap(true);
    // Set explicitly, so the label does not have to guess from the text whether it is HTML.
    text_->setTextFormat(Qt::RichText);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    text_->setContentsMargins(16, 8, 16, 16);
    auto* scroll = new QScrollArea;
    scroll->setWidget(text_);
    // Lets the label follow the width of the view, so the text wraps again when the window is
    // resized instead of running off sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    // The keys the screen is given scroll its text, which shows that it has them.
    setFocusProxy(scroll);
}

} // namespace kestrow
