#pragma once

#include "shell/ShellDrawings.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QStackedWidget;

namespace kestrow {

class NavigationBar;

// A stack of screens under one bar; the keys follow the screen on top. A
// screen's title is its window title; it may set a title view of its own
// instead. While the unreachable banner is up, every
// screen on the stack (also one pushed later) shows its own pulsing icon there;
// taking the banner down brings back whatever the screen showed before.
class NavigationController : public QWidget {
    Q_OBJECT
public:
    explicit NavigationController(ShellDrawings::WifiUnreachableIconDrawing bannerDrawing,
                                  QWidget* parent = nullptr);
    ~NavigationController() override;

    // Takes ownership of the screen and shows it on top.
    void push(QWidget* screen);
    // Drops the top screen unless it is the only one; false when nothing was popped.
    bool pop();

    // Bottom to top.
    std::vector<QWidget*> screens() const;
    QWidget* topScreen() const;
    NavigationBar* navigationBar() const { return bar_; }

    // The screen's own title view (owned from now on; nullptr: its title text).
    void setTitleView(QWidget* screen, QWidget* titleView);
    // What the title position holds for the screen: the banner's icon, its own
    // title view, or nullptr for the title text.
    QWidget* titleView(QWidget* screen) const;

    // The item the bar shows beside the back button while the screen is on top
    // (not owned; nullptr: none).
    void setLeftBarButtonItem(QWidget* screen, QWidget* item);

    // Whether the bottom screen also offers the back button, for a stack shown
    // over another one (whose top screen has `title`); pressing it then asks
    // to leave the stack.
    void setOffersBackFromBottom(bool offers, const QString& title = {});
    bool offersBackFromBottom() const { return backFromBottom_; }

    void setShowsUnreachableBanner(bool shows);
    bool showsUnreachableBanner() const { return bannerShown_; }

signals:
    void willShowScreen(QWidget* screen);
    void didShowScreen(QWidget* screen);
    void backFromBottomRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // Escape goes back, as the back button does, while the bar is shown.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // What the back button does: pops, or asks to leave the stack; false when neither.
    bool goBack();
    bool hasKeys() const;
    static Qt::FocusReason keysReason();
    static void giveKeysTo(QWidget& screen, Qt::FocusReason reason);
    struct Entry {
        QWidget* screen;
        QPointer<QWidget> ownTitleView;
        QPointer<QWidget> bannerView;
        QPointer<QWidget> leftItem;
    };

    Entry* entryFor(QWidget* screen);
    const Entry* entryFor(QWidget* screen) const;
    void addBanner(Entry& entry);
    void adoptTitleView(QWidget* view);
    void refreshBar();

    ShellDrawings::WifiUnreachableIconDrawing bannerDrawing_;
    NavigationBar* bar_;
    QStackedWidget* stack_;
    std::vector<Entry> entries_;
    bool bannerShown_ = false;
    QString backFromBottomTitle_;
    bool backFromBottom_ = false;
};

} // namespace kestrow
