#pragma once

#include <QWidget>

class FuzzyMatcher;
class HtmlLabel;
class KitView;
class QLabel;
class QToolButton;

// The widget of one row of the explorer list: one open view with its tab
// icon, title and a state mark (the editor view's state, the terminal view's
// input channel, both as style-sheet properties of the mark), and, while the
// pointer is over it, a close button and a Save or Sync Input button. It
// only asks: the list carries the requests out. Does not own its view.
// GUI thread only.
class SessionController : public QWidget {
    Q_OBJECT

public:
    SessionController(KitView* view, QWidget* parent);

    KitView* view() const { return view_; }
    QString title() const;
    void setIconAndTitle(const QIcon& icon, const QString& title, FuzzyMatcher* matcher);
    QToolButton* actionButton() const { return actionButton_; }
    QLabel* stateLabel() const { return stateLabel_; }
    void showChannelMenu();

    QSize sizeHint() const override;

Q_SIGNALS:
    void closeRequested(KitView* view);
    void saveRequested(KitView* view);
    void syncInputRequested(KitView* view, int channel);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void onViewPropertyChanged(const char* name, const QVariant& newValue);
    void createWidgets();
    void connectSignals();
    void onChannelJoined(QObject* view, int channel);
    void restyleState();

    QLabel* iconLabel_ = nullptr;
    QLabel* stateLabel_ = nullptr;
    HtmlLabel* titleLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QToolButton* actionButton_ = nullptr;
    KitView* view_;
    bool menuOpen_ = false;
};
