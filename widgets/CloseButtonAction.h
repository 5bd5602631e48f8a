#pragma once

#include <QWidgetAction>

class QLabel;
class QToolButton;

// A menu row of the tab list: icon, text and a close button that shows only
// on the highlighted ("Active") row. A click on the close button emits
// triggered without closing the menu, with isCloseClicked() set so the
// handler can tell it from a pick of the row.
class CloseButtonAction : public QWidgetAction {
public:
    explicit CloseButtonAction(QWidget* parent);

    void setActive(bool active);
    bool isActive() const { return active_; }
    void setDefault();
    void setIcon(const QIcon& icon);
    void setText(const QString& text);
    QString text() const;
    bool isCloseClicked() const { return closeClicked_; }

    QWidget* rowWidget() const { return row_; }
    QLabel* textLabel() const { return textLabel_; }
    QToolButton* closeButton() const { return closeButton_; }

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    QWidget* row_ = nullptr;
    QLabel* iconLabel_ = nullptr;
    QLabel* textLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    bool active_ = false;
    bool closeClicked_ = false;
};
