#include "panes/SessionRowItem.h"

namespace {

// Not editable; a session row never gets rows of its own. Saying so keeps
// the tree's "expand all" from holding an index of every session, which each
// filter key would have to carry over.
constexpr Qt::ItemFlags sessionRowFlags = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled
    | Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;

// The uuid of a text that QUuid writes back as it is (lower-case hex in
// groups of 8-4-4-4-12, not the nil uuid); null for any other text.
QUuid writtenUuid(const QString& text)
{
    if (text.size() != 36)
        return QUuid();
    for (int i = 0; i < 36; ++i) {
        const ushort c = text.at(i).unicode();
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return QUuid();
    }
    return QUuid(text);
}

} // namespace

SessionRowItem::SessionRowItem(const QString& label, const QString& uuid, const QString& icon)
    : label_(label)
    , icon_(icon)
{
    setUuid(uuid);
}

int SessionRowItem::type() const { return Type; }

void SessionRowItem::setUuid(const QString& uuid)
{
    uuid_ = writtenUuid(uuid);
    otherUuid_ = uuid_.isNull() ? uuid : QString();
}

QString SessionRowItem::uuid() const
{
    return uuid_.isNull() ? otherUuid_ : uuid_.toString(QUuid::WithoutBraces);
}

bool SessionRowItem::hasUuid(const QString& uuid) const
{
    return uuid_.isNull() ? otherUuid_ == uuid : uuid_ == writtenUuid(uuid);
}

QVariant SessionRowItem::data(int role) const
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return label_;
    if (role == UuidRole)
        return uuid();
    if (role == IconRole)
        return icon_;
    const QVariant kept = QStandardItem::data(role);
    if (role == Qt::UserRole - 1 && !kept.isValid()) // the item's flags
        return int(sessionRowFlags);
    return kept;
}

void SessionRowItem::setData(const QVariant& value, int role)
{
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        label_ = value.toString();
    else if (role == UuidRole)
        setUuid(value.toString());
    else if (role == IconRole)
        icon_ = value.toString();
    else
        return QStandardItem::setData(value, role);
    emitDataChanged();
}
