#pragma once

#include "app/Tovik.h"

#include <QVariantMap>
#include <QWidget>

class QAbstractButton;
class QCloseEvent;
class QTimer;
class QToolButton;
class QVBoxLayout;

// The strip above a document view that reports something: each message has a
// text and optionally an icon or level, buttons and a timeout. Collapsed it
// shows the newest message, expanded all of them oldest first. Closing always
// animates the height to 0 first; the bar deletes itself when closed.
// Message texts are shown as plain text: they come from files and servers.
class MessageBar : public QWidget {
    Q_OBJECT

public:
    MessageBar();

    QString id() const { return id_; }
    QList<QVariantMap> messages() const { return messages_; }
    bool isExpanded() const { return expanded_; }

    void setOptions(const QVariantMap& options);
    void addOptions(const QVariantMap& options);
    void setExpanded(bool expand);
    QAbstractButton* findButton(const QString& text) const;

    QToolButton* closeButton() const { return closeButton_; }
    QToolButton* expandButton() const { return expandButton_; }
    // The pending auto-dismissal, null when none.
    QTimer* timeoutTimer() const { return timer_; }

signals:
    void clicked(Tovik::StandardButton button, const QString& text = QString());

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void updateMessages();
    void onButtonBoxClicked(QAbstractButton* button);

    QVBoxLayout* column_ = nullptr;
    QToolButton* expandButton_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    QTimer* timer_ = nullptr;
    bool closing_ = false;
    bool expanded_ = false;
    QString id_;
    QList<QVariantMap> messages_;
};
