#pragma once

#include <QMenu>
#include <QPointer>

#include <functional>

class BreadButton;

// The menu a crumb opens: neighbouring folders and files, or stored
// sessions. Deleted when closed; at most one exists in the program (see
// BreadCrumb::createMenu). Entries carry their target as action data.
class BreadMenu : public QMenu {
    Q_OBJECT

public:
    BreadMenu(BreadButton* crumb, QWidget* parent);

    // Null when the menu was asked for by another kind of button.
    BreadButton* crumb() const;
    // Runs fill, which adds entries to menu. A shown menu lays itself out
    // again for every entry added, which for a big folder's hundreds of
    // entries freezes the program for seconds: a shown one is filled out of
    // sight and placed again where it stood, so that it is laid out once and
    // one whose entries came after it opened keeps to the screen and scrolls.
    static void refill(QMenu* menu, const std::function<void()>& fill);

private:
    QPointer<BreadButton> crumb_;
};
