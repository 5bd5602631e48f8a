#pragma once

#include <QMenu>
#include <QPointer>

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
    // Places a shown menu again where it stands, so that one whose entries
    // came after it opened keeps to the screen and scrolls.
    static void refit(QMenu* menu);

private:
    QPointer<BreadButton> crumb_;
};
