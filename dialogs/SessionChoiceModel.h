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
// values. The list read and sorted is kept for the next box of any dialog
// until the store's sessions change: reading and sorting them all takes a
// second, which is spent away from the GUI thread from when a dialog that
// offers them opens (prepare). GUI thread only; the store must outlive the
// model.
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
    using Entries = std::shared_ptr<const std::vector<Entry>>;

    // False when the session is not offered.
    bool entryOf(const Json::Value& session, Entry* entry) const;
    // From the members protocol, uuid, label, group and icon, in that order;
    // readLabel gives the label shown for one without its own. Icon names
    // are kept once in icons.
    static bool entryOf(Offer offer, const QString* members, const std::function<QString()>& readLabel,
                        QSet<QString>* icons, Entry* entry);
    int rowOf(const QByteArray& uuid) const;
    // Every offered session of the list, sorted; any thread.
    static Entries read(const SessionList* sessions, Offer offer);
    // Every offered session of the store, sorted.
    Entries offered() const;

    const CTerminalConfig* store_;
    const Offer offer_;
    std::vector<Entry> entries_;
    bool loaded_ = false;
    // Theme icons by name, as handed out; an invalid variant for a name
    // without icon, so that its file is looked up once.
    mutable QHash<QString, QVariant> icons_;
    // The icon names of the entries, each kept once.
    mutable QSet<QString> iconNames_;
};
