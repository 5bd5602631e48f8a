// The notification subscription: the editor core posts a subscribable kind
// only while the signal it feeds has a receiver.
#include "text/widgets/TextView.h"

#include <QHash>

namespace {

// Tells the editor core which notifications have listeners. A table maps the signals that depend
// on a core notification to a bit mask, and the view counts the connections for each mask.
// Connecting raises the count and sends the mask to subscribe; disconnecting lowers it and
// unsubscribes once it reaches zero. Both directions must use the same table, or the counts would
// drift from what the core was told. Without an editor widget only the counts change.
const QHash<int, uint64_t>& subscriptionTable()
{
    // Built once, on first use; method indexes stay fixed while the program runs, so they can
    // serve as keys.
    static const QHash<int, uint64_t> table = [] {
        QHash<int, uint64_t> t;
        // One place for each add call below; keep it in step when a signal is added.
        t.reserve(47);
        // The one must be 64 bits wide before the shift, because the bits go up to 44 and shifting
        // a 32-bit int that far is undefined. Bit 5 gives the mask 32.
        const auto add = [&t](QMetaMethod method, int bit) { t.insert(method.methodIndex(), uint64_t(1) << bit); };
        add(QMetaMethod::fromSignal(&TextView::callTipClicked), 0);
        add(QMetaMethod::fromSignal(&TextView::charAdded), 1);
        add(QMetaMethod::fromSignal(&TextView::completerCanceled), 2);
        add(QMetaMethod::fromSignal(&TextView::completerCharDeleted), 3);
        add(QMetaMethod::fromSignal(&TextView::completerSelected), 4);
        add(QMetaMethod::fromSignal(&TextView::containerChanged), 5);
        add(QMetaMethod::fromSignal(&TextView::decorationChanged), 6);
        add(QMetaMethod::fromSignal(&TextView::decorationDoubleClicked), 7);
        add(QMetaMethod::fromSignal(&TextView::decorationPressed), 8);
        add(QMetaMethod::fromSignal(&TextView::decorationReleased), 9);
        add(QMetaMethod::fromSignal(&TextView::focusIn), 10);
        add(QMetaMethod::fromSignal(&TextView::focusOut), 11);
        add(QMetaMethod::fromSignal(&TextView::highlightMarked), 12);
        add(QMetaMethod::fromSignal(&TextView::highlightFound), 13);
        add(QMetaMethod::fromSignal(&TextView::highlightWordUnderCaret), 14);
        add(QMetaMethod::fromSignal(&TextView::hotSpotDoubleClicked), 15);
        add(QMetaMethod::fromSignal(&TextView::hotSpotPressed), 16);
        add(QMetaMethod::fromSignal(&TextView::hotSpotReleased), 17);
        add(QMetaMethod::fromSignal(&TextView::hoverEnter), 18);
        add(QMetaMethod::fromSignal(&TextView::hoverLeave), 19);
        add(QMetaMethod::fromSignal(&TextView::macroRecorded), 20);
        add(QMetaMethod::fromSignal(&TextView::marginClicked), 21);
        add(QMetaMethod::fromSignal(&TextView::marginMarkerAdded), 22);
        add(QMetaMethod::fromSignal(&TextView::marginMarkerRemoved), 23);
        add(QMetaMethod::fromSignal(&TextView::marginStyleChanged), 24);
        add(QMetaMethod::fromSignal(&TextView::marginTextChanged), 25);
        add(QMetaMethod::fromSignal(&TextView::mouseDoubleClicked), 26);
        add(QMetaMethod::fromSignal(&TextView::mousePressed), 27);
        add(QMetaMethod::fromSignal(&TextView::mouseReleased), 28);
        add(QMetaMethod::fromSignal(&TextView::navigated), 29);
        add(QMetaMethod::fromSignal(&TextView::painted), 30);
        add(QMetaMethod::fromSignal(&TextView::pasted), 31);
        add(QMetaMethod::fromSignal(&TextView::saveStateChanged), 32);
        add(QMetaMethod::fromSignal(&TextView::schemeAnsiStyleChanged), 33);
        add(QMetaMethod::fromSignal(&TextView::schemeFoldChanged), 34);
        add(QMetaMethod::fromSignal(&TextView::schemeOutlineChanged), 35);
        add(QMetaMethod::fromSignal(&TextView::schemePairChanged), 36);
        add(QMetaMethod::fromSignal(&TextView::schemeScopeChanged), 37);
        add(QMetaMethod::fromSignal(&TextView::shownLinesChanged), 38);
        // Bit 39 is left out on purpose of the numbering: the masks are sent to the core as they
        // are, so closing the gap would subscribe to other kinds.
        add(QMetaMethod::fromSignal(&TextView::textChanged), 40);
        add(QMetaMethod::fromSignal(&TextView::textClientResized), 41);
        add(QMetaMethod::fromSignal(&TextView::textMultiChanged), 42);
        add(QMetaMethod::fromSignal(&TextView::tryModifyReadOnly), 43);
        // Shares bit 2 with completerCanceled, as the next two share bits 3 and 4. The table is
        // keyed by method, so equal masks do not collide here, but their connections add up in one
        // count.
        add(QMetaMethod::fromSignal(&TextView::userListCanceled), 2);
        add(QMetaMethod::fromSignal(&TextView::userListCharDeleted), 3);
        add(QMetaMethod::fromSignal(&TextView::userListSelected), 4);
        add(QMetaMethod::fromSignal(&TextView::zoomed), 44);
        return t;
    }();
    return table;
}

} // namespace

void TextView::connectNotify(const QMetaMethod& signal)
{
    const auto found = subscriptionTable().constFind(signal.methodIndex());
    // Signals the view emits by itself, such as indentChanged, are not in the table and need no
    // subscription.
    if (found != subscriptionTable().constEnd()) {
        ++subscribers_[*found];
        // Sent on each connection, not just the first, while the unsubscribe goes out once. The
        // core has to take the mask as a flag, not as a count. The explicit qulonglong keeps the
        // QVariant's type the same on platforms where uint64_t is another type.
        if (edit_)
            send(30004, QVariant::fromValue<qulonglong>(*found));
    }
    QWidget::connectNotify(signal);
}

void TextView::disconnectNotify(const QMetaMethod& signal)
{
    QWidget::disconnectNotify(signal);
    if (!signal.isValid()) {
        // Everything was disconnected at once.
        for (auto it = subscribers_.constBegin(); it != subscribers_.constEnd(); ++it) {
            // Entries at zero were already unsubscribed when their last receiver left.
            if (it.value() > 0 && edit_)
                send(30006, QVariant::fromValue<qulonglong>(it.key()));
        }
        // Later connections must count from zero again, or their last disconnect would not reach
        // it.
        subscribers_.clear();
        return;
    }
    const auto found = subscriptionTable().constFind(signal.methodIndex());
    if (found == subscriptionTable().constEnd())
        return;
    // The completion list and the user list report through the same kinds, so
    // a bit goes only when no signal sharing it has a receiver left.
    int& count = subscribers_[*found];
    // With completerSelected and userListSelected both connected, mask 16 has count 2: the first
    // disconnect leaves 1 and sends nothing, the second reaches 0 and unsubscribes. The test for a
    // positive count keeps a disconnect after the clear above from going below zero. The count
    // drops before edit_ is tested, so it stays right without an editor.
    if (count > 0 && --count == 0 && edit_)
        send(30006, QVariant::fromValue<qulonglong>(*found));
}
