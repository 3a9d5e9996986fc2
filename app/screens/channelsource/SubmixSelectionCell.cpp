/*
 * Builds a submix row from a band of fixed height and a panel below it; the cell never sets its
 * own height. State comes in through setRow, which hands the open flag to setExpanded to turn the
 * arrow and show or hide the panel. Taps go out as signals, forwarded from the buttons or raised
 * by mouseReleaseEvent for the band. A tap changes nothing in the cell itself, which shows the
 * outcome only at the next setRow.
 */
#include "screens/channelsource/SubmixSelectionCell.h"

#include "drawing/StyleKit.h"
#include "screens/channelsource/SourceGlyphs.h"
#include "screens/channelsource/SubmixLevelsView.h"
#include "widgets/SubmixSelectionActionButton.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

namespace kestrow {

namespace {

constexpr int markSide = 26;
constexpr int actionSide = 56;

QFont smallFont(const QWidget& widget, QFont::Weight weight = QFont::Normal)
{
    QFont font = widget.font();
    font.setPixelSize(10);
    font.setWeight(weight);
    return font;
}

// The arrow, turned a quarter to the left while the row is open.
class DropdownButton final : public QToolButton {
public:
    using QToolButton::QToolButton;
    // A plain field, so whoever sets it must also call update(), as setExpanded does.
    bool open = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // With the origin at the centre the arrow turns on the spot: its tip points down in a
        // closed row and right in an open one.
        painter.translate(rect().center());
        if (open)
            painter.rotate(-90);
        const QRectF frame(-11, -11, 22, 22);
        source_glyphs::drawDropdown(painter, frame, isDown() ? QColor(255, 255, 255, 90) : QColor(255, 255, 255, 170));
    }
};

} // namespace

SubmixSelectionCell::SubmixSelectionCell(QWidget* parent)
    : QWidget(parent)
    , dropdown_(new DropdownButton(this))
    , levels_(new SubmixLevelsView(this))
    , name_(new QLabel(this))
    , panel_(new QWidget(this))
    , info_(new QLabel(panel_))
    , rename_(new SubmixSelectionActionButton(panel_))
    , expand_(new SubmixSelectionActionButton(panel_))
    , delete_(new SubmixSelectionActionButton(panel_))
{
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    setPalette(background);

    // The band's places are fixed; they are set once, not on every layout pass.
    dropdown_->setGeometry(0, 0, 44, 44);
    levels_->setGeometry(46, 8, 60, 28);
    name_->setStyleSheet(QStringLiteral("color: white;"));
    name_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    // A click on the name lands on the cell itself, whose mouseReleaseEvent counts it as a tap on
    // the band.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);

    info_->setFont(smallFont(*info_, QFont::Light));
    info_->setStyleSheet(QStringLiteral("color: rgba(255, 255, 255, 153);"));
    info_->setAlignment(Qt::AlignCenter);
    info_->setWordWrap(true);

    rename_->setTint(StyleKit::panIndicator());
    rename_->setLines({{QStringLiteral("RENAME"), smallFont(*rename_), StyleKit::panIndicator()}});
    rename_->setGlyph(&source_glyphs::drawPencil);
    expand_->setTint(StyleKit::linkIndicator());
    expand_->setLines({{QStringLiteral("EXPAND\nSUBMIX"), smallFont(*expand_), StyleKit::linkIndicator()}});
    delete_->setTint(StyleKit::auxIndicator());
    delete_->setGlyph(&source_glyphs::drawTrash);
    // This button gets a glyph but no lines of text, so a screen reader needs the name set by
    // hand.
    delete_->setAccessibleName(QStringLiteral("Delete"));
    for (SubmixSelectionActionButton* button : {rename_, expand_, delete_})
        button->resize(actionSide, actionSide);

    // The panel takes the taps on its background, so they do not choose the row.
    panel_->setAttribute(Qt::WA_NoMousePropagation);
    // Matches expanded_, which starts false; the first setRow with an open row shows it.
    panel_->hide();

    // The chooser's keys reach them through the row, never by Tab.
    for (QWidget* button : std::initializer_list<QWidget*>{dropdown_, rename_, expand_, delete_})
        button->setFocusPolicy(Qt::NoFocus);

    connect(dropdown_, &QToolButton::clicked, this, &SubmixSelectionCell::dropdownTapped);
    connect(rename_, &QAbstractButton::clicked, this, &SubmixSelectionCell::renameTapped);
    connect(expand_, &QAbstractButton::clicked, this, &SubmixSelectionCell::expandTapped);
    connect(delete_, &QAbstractButton::clicked, this, &SubmixSelectionCell::deleteTapped);
}

void SubmixSelectionCell::setRow(const SubmixSourceRow& row)
{
    levels_->setValues(row.mixValues);
    name_->setText(row.submix.name);
    info_->setText(row.infoText);
    marked_ = row.isCurrentSource;
    setExpanded(row.isExpanded);
    // The cell paints the mark itself, so a change of marked_ needs this call; the labels and the
    // levels repaint on their own.
    update();
}

QString SubmixSelectionCell::name() const
{
    return name_->text();
}

QString SubmixSelectionCell::infoText() const
{
    return info_->text();
}

void SubmixSelectionCell::setExpanded(bool expanded)
{
    expanded_ = expanded;
    // The cast holds because the constructor makes dropdown_ a DropdownButton; the header can name
    // it only as a QToolButton, since the class is local to this source.
    static_cast<DropdownButton*>(dropdown_)->open = expanded;
    dropdown_->update();
    panel_->setVisible(expanded);
}

void SubmixSelectionCell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The name starts 16 after the levels, which end at 46 + 60 = 106, and stops 8 before the
    // mark: a cell 400 wide leaves it 400 - 122 - 42 = 236. A cell too narrow for that gives 0
    // rather than a negative width.
    name_->setGeometry(122, 4, std::max(0, width() - 122 - 8 - markSide - 8), 34);
    placePanel();
}

void SubmixSelectionCell::placePanel()
{
    const int w = width();
    // Placed while the row is closed too, so setExpanded can show the panel without waiting for a
    // resize.
    panel_->setGeometry(0, bandHeight, w, panelHeight);
    info_->setGeometry(4, 0, w - 8, 20);
    // The centre is at 88 - 36 = 52, so the buttons, 56 high, reach from 24 to 80 and stay clear
    // of the info text, which ends at 20.
    const int centreY = panelHeight - 36;
    const std::array<SubmixSelectionActionButton*, 3> buttons = actionButtons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        // The centres stand at the quarters of the width: 100, 200 and 300 in a panel 400 wide,
        // which puts the left edges at 72, 172 and 272.
        const int centreX = w * int(i + 1) / 4;
        buttons[i]->move(centreX - actionSide / 2, centreY - actionSide / 2);
    }
}

void SubmixSelectionCell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The mark keeps its place in the band in both heights.
    const QRectF mark(width() - 8 - markSide, (bandHeight - markSide) / 2.0, markSide, markSide);
    source_glyphs::drawSelectionMark(painter, mark, marked_, StyleKit::panIndicator());
}

void SubmixSelectionCell::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    // In an open row a release below the band is no tap. The test against rect() is still needed:
    // a drag off the top gives a negative y, which passes the band test.
    if (event->button() == Qt::LeftButton && at.y() < bandHeight && rect().contains(at))
        emit tapped();
    QWidget::mouseReleaseEvent(event);
}

} // namespace kestrow
