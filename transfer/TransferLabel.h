#pragma once

#include <QBrush>
#include <QFrame>
#include <QIcon>
#include <QString>

class HtmlLabel;
class QAction;
class QMenu;
class QStandardItem;

// One transfer in a terminal window's transfer bar: a ring that fills with
// the progress around the item's icon, the item and a line of progress, and
// a menu with the centre's operations for this transfer. The style sheet
// gives the ring its colour through progressColor.
class TransferLabel : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QColor progressColor READ progressColor WRITE setProgressColor)

public:
    TransferLabel(const QString& uuid, QWidget* parent);

    const QString& uuid() const { return uuid_; }
    QColor progressColor() const { return progressBrush_.color(); }
    void setProgressColor(const QColor& color) { progressBrush_ = QBrush(color); }

    // Takes the row's progress map, icon and the centre's state.
    void updateFromItem(const QStandardItem* item);
    // The icon inside a ring filled clockwise from the top by percent; the
    // plain icon at 100.
    QPixmap progressIcon(const QIcon& icon, int percent);

    // How long a finished transfer that needs no more looking at (no
    // failures, not a download) stays in the bar; tests shorten it.
    static void setFinishedLifetime(int ms);
    static int finishedLifetime();

    HtmlLabel* itemLabel() const { return itemLabel_; }
    HtmlLabel* infoLabel() const { return infoLabel_; }
    QMenu* menu() const { return menu_; }

private:
    void prepareMenu();

    const QString uuid_;
    QBrush progressBrush_;
    QBrush baseBrush_;
    HtmlLabel* iconLabel_ = nullptr;
    HtmlLabel* itemLabel_ = nullptr;
    HtmlLabel* infoLabel_ = nullptr;
    QMenu* menu_ = nullptr;
    QAction* openAction_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* resumeAction_ = nullptr;
    bool removalPlanned_ = false;
};
