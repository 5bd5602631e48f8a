/*
 * Keeps the list of terminal views that share typed text and passes each typed text on within its
 * channel. Joining hooks a view's text-written handler to forwardUserInput, which looks up the
 * sender's channel and writes to its unpaused peers. Members are held by QPointer, so a destroyed
 * view turns null in the list and is skipped until it is swept out. Public operations take the
 * lock themselves, so one that builds on another calls it before locking or after releasing.
 */
#include "transport/SyncInputCenter.h"

#include "transport/SyncInputMember.h"

#include <QGlobalStatic>

#include <algorithm>
#include <set>

namespace {
struct SyncInputCenterHolder {
    SyncInputCenter center;
};
Q_GLOBAL_STATIC(SyncInputCenterHolder, syncInputCenterHolder)
} // namespace

SyncInputCenter* SyncInputCenter::instance()
{
    // The global is null once it has been destroyed at program exit, so callers then get nullptr.
    SyncInputCenterHolder* holder = syncInputCenterHolder();
    return holder ? &holder->center : nullptr;
}

SyncInputCenter::SyncInputCenter()
{
    qRegisterMetaType<Tovik::WriteReason>("Tovik::WriteReason");
}

SyncInputCenter::~SyncInputCenter() = default;

QString SyncInputCenter::syncChannelName(int channel)
{
    Q_ASSERT(channel >= 0 && channel <= 4);
    // Channel 3 gives 'A' + 3 - 1, which is "C".
    return channel == 0 ? QString() : QString(QChar(QLatin1Char('A').unicode() + channel - 1));
}

QString SyncInputCenter::syncChannelIconName(int channel)
{
    Q_ASSERT(channel >= 0 && channel <= 4);
    return channel == 0 ? QString() : QStringLiteral("tovik::syncChannel") + syncChannelName(channel);
}

// The caller holds the lock. Dead entries are passed over, so a null view never matches one; -1
// means not a member.
int SyncInputCenter::indexOf(QObject* view) const
{
    for (size_t i = members_.size(); i-- > 0;)
        if (members_[i].view && members_[i].view.data() == view)
            return int(i);
    return -1;
}

void SyncInputCenter::removeDead()
{
    SpinLockGuard guard(lock_);
    members_.erase(std::remove_if(members_.begin(), members_.end(), [](const Member& m) { return !m.view; }),
        members_.end());
}

void SyncInputCenter::join(QObject* view, int channel)
{
    // Handled before locking, because leave takes the lock itself.
    if (channel == 0) {
        leave(view);
        return;
    }
    Q_ASSERT(channel >= 1 && channel <= 4);
    SpinLockGuard guard(lock_);
    const int index = indexOf(view);
    if (index < 0) {
        // Only a view not yet in the list is hooked up; changing channel keeps the existing
        // handler, so text is not forwarded twice.
        if (auto* member = qobject_cast<SyncInputMember*>(view)) {
            member->connectTextWritten(this,
                [this, view](const QString& text, Tovik::WriteReason reason) { forwardUserInput(view, text, reason); });
        }
        members_.push_back(Member{false, view, channel});
        emit viewJoined(view, channel);
    } else if (members_[size_t(index)].channel != channel) {
        members_[size_t(index)].channel = channel;
        // A move to another channel ends a pause, while joining the same channel again changes
        // nothing.
        members_[size_t(index)].paused = false;
        emit viewJoined(view, channel);
    }
}

// Returns the position the view had, or -1 when it was no member and nothing was announced.
int SyncInputCenter::leave(QObject* view)
{
    SpinLockGuard guard(lock_);
    const int index = indexOf(view);
    if (index >= 0) {
        disconnect(view, nullptr, this, nullptr);
        members_.erase(members_.begin() + index);
        emit viewJoined(view, 0);
        emit viewLeaved(view);
    }
    return index;
}

void SyncInputCenter::leaveChannel(int channel)
{
    SpinLockGuard guard(lock_);
    for (auto it = members_.begin(); it != members_.end();) {
        if (it->channel != channel) {
            ++it;
            continue;
        }
        // Read before the erase, which moves later members into this slot. A view already
        // destroyed is dropped without signals.
        QObject* view = it->view.data();
        it = members_.erase(it);
        if (view) {
            disconnect(view, nullptr, this, nullptr);
            emit viewJoined(view, 0);
            emit viewLeaved(view);
        }
    }
}

void SyncInputCenter::setChannelViews(const QList<QObject*>& views, int channel)
{
    // With a and b in the channel and b and c asked for, b stays as it is, c joins and a leaves.
    // The lock covers only the gathering of the present members, since join and leave lock for
    // themselves.
    removeDead();
    std::set<QObject*> current;
    {
        SpinLockGuard guard(lock_);
        for (const Member& member : members_)
            if (member.channel == channel && member.view)
                current.insert(member.view.data());
    }
    for (QObject* view : views) {
        current.erase(view);
        join(view, channel);
    }
    for (QObject* view : current)
        leave(view);
}

void SyncInputCenter::setPaused(QObject* view, bool paused)
{
    SpinLockGuard guard(lock_);
    const int index = indexOf(view);
    if (index >= 0 && members_[size_t(index)].paused != paused) {
        members_[size_t(index)].paused = paused;
        emit viewPaused(view, paused);
    }
}

bool SyncInputCenter::isPaused(QObject* view) const
{
    SpinLockGuard guard(lock_);
    const int index = indexOf(view);
    // A view that is no member counts as paused, so nothing it writes is forwarded.
    return index < 0 || members_[size_t(index)].paused;
}

int SyncInputCenter::channelOf(QObject* view) const
{
    SpinLockGuard guard(lock_);
    const int index = indexOf(view);
    return index < 0 ? 0 : members_[size_t(index)].channel;
}

QList<QObject*> SyncInputCenter::views(int channel)
{
    removeDead();
    SpinLockGuard guard(lock_);
    QList<QObject*> result;
    for (const Member& member : members_)
        if (member.channel == channel && member.view)
            result.append(member.view.data());
    return result;
}

void SyncInputCenter::forwardUserInput(QObject* source, const QString& text, Tovik::WriteReason reason)
{
    // Only what the user typed: the copies written below carry
    // SyncInputWriteReason and stop here, so nothing loops.
    if (reason != Tovik::UserWriteReason || text.isEmpty() || isPaused(source))
        return;
    const int channel = channelOf(source);
    if (channel == 0)
        return;
    // Taken only after isPaused and channelOf have released it. It stays held during syncWrite,
    // whose handlers run at once and re-enter this method; they return at the reason test, ahead
    // of any locking.
    SpinLockGuard guard(lock_);
    // Copied first: a write must not see the list change under it.
    const std::vector<Member> members = members_;
    // The copies are QPointers too, so a view destroyed by an earlier write in this loop reads as
    // null here.
    for (const Member& member : members) {
        if (member.channel != channel || !member.view || member.view == source || member.paused)
            continue;
        if (auto* target = qobject_cast<SyncInputMember*>(member.view.data()))
            target->syncWrite(text, Tovik::SyncInputWriteReason);
    }
}
