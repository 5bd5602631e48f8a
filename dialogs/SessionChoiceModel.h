#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class CTerminalConfig;
class SessionList;
namespace Json {
class Value;
}

// The stored sessions a box offers to choose from (the jump servers of the
// session dialog's Proxy page, the start-up sessions of the settings
// dialog): an empty first row, then one row per offered session shown as
// "group / label" (or its label alone), in ascending order of that text,
// with its uuid under Qt::UserRole and its icon. One model serves all the
// boxes of a page.
//
// The list is read from the store only when a box first needs it (its
// pop-up, a key or the wheel, see SessionChoiceCombo): a profile of some
// hundred thousand sessions must not cost the page that time. Until then the
// model holds the empty row and the sessions pinned by the boxes' stored
// values. The list keeps no text of its own: it is the order of the offered
// sessions in a copy of the store's list (which shares the stored text), and
// a row's text, uuid and icon are read from the session's stored text when
// asked for, which a box does for the rows it shows. Texts kept for every
// row took half as much memory again as the sessions file. The order is kept
// for the next box of any dialog until the store's sessions change: reading
// and sorting them all takes a good part of a second, which is spent away
// from the GUI thread from when a dialog that offers them opens (prepare).
// GUI thread only; the store must outlive the model.
class SessionChoiceModel : public QAbstractListModel {
    Q_OBJECT

public:
    // Which sessions are offered, and under which label.
    enum Offer {
        AnySession,       // every session with a label, or else a target to show
        LabelledSshSession // SSH sessions with a label of their own
    };

    // Starts reading the offered sessions away from the GUI thread, unless
    // they are read already: a dialog that will offer them calls it when it
    // opens, long before the user opens a box.
    static void prepare(const CTerminalConfig* store, Offer offer);

    SessionChoiceModel(const CTerminalConfig* store, Offer offer, QObject* parent);
    ~SessionChoiceModel() override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // A box's keyboard search looks for rows whose text starts with what was
    // typed; the list answers it from each text's first letters, kept folded,
    // and reads the stored text only of rows those letters let through.
    QModelIndexList match(const QModelIndex& start, int role, const QVariant& value, int hits,
                          Qt::MatchFlags flags) const override;

    // The row of the offered session of that uuid, added when the list is not
    // read yet; -1 when no such session is offered.
    int pin(const QString& uuid);
    // Reads the whole list once. The rows already there keep their persistent
    // indexes, so every box keeps its choice.
    void load();

private:
    struct Entry {
        QString text;
        QByteArray uuid;
        QString icon;
    };
    // The offered sessions of a copy of the store's list, in the order of
    // their texts.
    struct Offered {
        std::shared_ptr<const SessionList> sessions;
        std::vector<int> order;
        // By session: the first kKeyLength UTF-16 units of its text, each
        // case-folded, padded with 0; kUnknownKey first where they cannot
        // tell (a surrogate among them).
        std::vector<char16_t> keys;
    };
    static constexpr size_t kKeyLength = 4;
    static constexpr char16_t kUnknownKey = 0xFFFF;
    using OfferedList = std::shared_ptr<const Offered>;

    // False when the session is not offered.
    bool entryOf(const Json::Value& session, Entry* entry) const;
    // From the members protocol, uuid, label, group and icon, in that order;
    // readLabel gives the label shown for one without its own. Icon names
    // are kept once in icons.
    static bool entryOf(Offer offer, const QString* members, const std::function<QString()>& readLabel,
                        QSet<QString>* icons, Entry* entry);
    // The entry of a session the list offers, read from its stored text.
    Entry listed(int session) const;
    Entry entryAt(int row) const;
    int rowOf(const QByteArray& uuid) const;
    // Where in the list's order a session of that text goes: before those of
    // the same text.
    size_t lowerBound(const QString& text) const;
    // Where the list holds the pinned entry's session; -1 when it does not.
    int listPlaceOf(const Entry& pinned) const;
    // Whether the row's text starts with prefix, ignoring case; folded holds
    // the prefix's first kKeyLength units, folded as the keys are.
    bool rowStartsWith(int row, const QString& prefix, const char16_t* folded) const;
    // Every offered session of the list, sorted; any thread.
    static OfferedList read(std::shared_ptr<const SessionList> sessions, Offer offer);
    // Every offered session of the store, sorted.
    OfferedList offered() const;

    const CTerminalConfig* store_;
    const Offer offer_;
    // The empty row, then the pinned sessions; until the list is loaded they
    // are the rows.
    std::vector<Entry> pinned_;
    OfferedList list_;
    // Once loaded, each row: a session of the list (its index in the list's
    // sessions), or a pinned entry the list does not hold (-1 - its index).
    std::vector<int> rows_;
    bool loaded_ = false;
    // Theme icons by name, as handed out; an invalid variant for a name
    // without icon, so that its file is looked up once.
    mutable QHash<QString, QVariant> icons_;
    // The icon names of the entries, each kept once.
    mutable QSet<QString> iconNames_;
};
