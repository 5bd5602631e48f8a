#pragma once

#include "app/SpinLock.h"
#include "app/Tovik.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

// Copies what the user types in one terminal view to the other views of its
// channel (1 to 4, "A" to "D"; 0 is none), unless the sender or the receiver
// is paused. Members are QObjects implementing SyncInputMember; only text
// written for UserWriteReason is copied, so neither the copies nor what a
// sender pane wrote spread further.
//
// GUI thread only. The lock is held while signals are emitted and copies are
// written: their receivers must not call back into a locked operation.
class SyncInputCenter : public QObject {
    Q_OBJECT

public:
    static SyncInputCenter* instance();
    SyncInputCenter();
    ~SyncInputCenter() override;

    void join(QObject* view, int channel);
    int leave(QObject* view);
    void leaveChannel(int channel);
    void setChannelViews(const QList<QObject*>& views, int channel);
    void setPaused(QObject* view, bool paused);
    bool isPaused(QObject* view) const;
    int channelOf(QObject* view) const;
    QList<QObject*> views(int channel);

    static QString syncChannelName(int channel);
    static QString syncChannelIconName(int channel);

Q_SIGNALS:
    void viewJoined(QObject* view, int channel);
    void viewLeaved(QObject* view);
    void viewPaused(QObject* view, bool paused);

private:
    struct Member {
        bool paused;
        QPointer<QObject> view;
        int channel;
    };
    int indexOf(QObject* view) const;
    void removeDead();
    // Copies what the user typed in the source to the other views of its channel.
    void forwardUserInput(QObject* source, const QString& text, Tovik::WriteReason reason);

    mutable SpinLock lock_;
    std::vector<Member> members_;
};
