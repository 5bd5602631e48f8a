/*
 * Shows file items as table rows without storing any cell text. A row carries its whole item in
 * column 0, and data() takes the item out and makes the text, icon or tip that a role asks for.
 * What is not handled here falls through to the base model, which also holds the column titles in
 * its root item.
 */
#include "transfer/RemoteFileSystemModel.h"

#include "transfer/FileSystemItem.h"
#include "transfer/TreeListItem.h"

#include <QCoreApplication>

namespace {

QString treeListText(const char* text) { return QCoreApplication::translate("TreeListModel", text); }

} // namespace

RemoteFileSystemModel::RemoteFileSystemModel(QObject* parent)
    : TreeListModel(7, parent)
{
    // The titles are only marked for translation here and translated in the loop below. The root
    // item keeps the result, so a later change of language does not reach a model that already
    // exists.
    const char* titles[] = {QT_TRANSLATE_NOOP("TreeListModel", "Name"),
        QT_TRANSLATE_NOOP("TreeListModel", "Date modified"), QT_TRANSLATE_NOOP("TreeListModel", "Type"),
        QT_TRANSLATE_NOOP("TreeListModel", "Size"), QT_TRANSLATE_NOOP("TreeListModel", "Permissions"),
        QT_TRANSLATE_NOOP("TreeListModel", "Owner"), QT_TRANSLATE_NOOP("TreeListModel", "Group")};
    for (int column = 0; column < 7; ++column)
        rootItem()->setData(treeListText(titles[column]), Qt::DisplayRole, column);
}

RemoteFileSystemModel::~RemoteFileSystemModel() = default;

QVariant RemoteFileSystemModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const FileSystemItem item = fileSystemItem(index);
        switch (column) {
        case 0: return item.displayName();
        case 1: return item.modifiedTimeText();
        case 2: return item.typeText();
        case 3: return item.sizeText(false);
        case 4: return item.permissionsText();
        case 5: return item.owner();
        case 6: return item.group();
        default: break;
        }
        break;
    }
    // The icon belongs to the name column; the others fall through to the base model.
    case Qt::DecorationRole:
        if (column == 0)
            return fileSystemItem(index).icon();
        break;
    case Qt::ToolTipRole:
        return toolTip(fileSystemItem(index));
    case Qt::TextAlignmentRole:
        if (column == 3)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        break;
    // The item itself is handed out for column 0 only, so code holding an index in another column
    // must first go to column 0 of that row.
    case Qt::UserRole:
        if (column == 0)
            return QVariant::fromValue(fileSystemItem(index));
        break;
    default:
        break;
    }
    return TreeListModel::data(index, role);
}

QVariant RemoteFileSystemModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // A first click on the date or size column sorts downwards, bringing the newest or largest
    // entries to the top.
    if (role == Qt::InitialSortOrderRole && (section == 1 || section == 3))
        return int(Qt::DescendingOrder);
    const QVariant value = TreeListModel::headerData(section, orientation, role);
    // A title held as raw bytes is turned into text; other values pass as they are.
    return value.userType() == QMetaType::QByteArray ? QVariant(QString::fromUtf8(value.toByteArray())) : value;
}

Qt::ItemFlags RemoteFileSystemModel::flags(const QModelIndex& index) const
{
    // The flags start from Qt's own base class, not from TreeListModel. Only the name can be
    // edited in place.
    Qt::ItemFlags flags = QAbstractItemModel::flags(index);
    if (index.isValid() && index.column() == 0)
        flags |= Qt::ItemIsEditable;
    return flags;
}

QString RemoteFileSystemModel::toolTip(const FileSystemItem& item)
{
    // Names come from a server: escaped, so that markup in them stays text.
    const QPair<QString, QString> rows[] = {{treeListText("Name"), item.displayName()},
        {treeListText("Location"), FileSystemItem::visibleText(item.location())}, {treeListText("Type"), item.typeText()},
        {treeListText("Size"), item.sizeText(true)}, {treeListText("Modified"), item.modifiedTimeText()},
        {treeListText("Permissions"), item.permissionsText()}};
    QString text = QStringLiteral("<table>");
    // Rows with an empty value are left out. Both texts go through one arg() call, which fills the
    // places in a single pass, so a "%2" within a file name is not taken for a place to fill.
    for (const auto& row : rows) {
        if (!row.second.isEmpty())
            text += QStringLiteral("<tr><td align=right>%1: </td><td>%2</td>")
                        .arg(row.first.toHtmlEscaped(), row.second.toHtmlEscaped());
    }
    return text + QStringLiteral("</table>");
}

// The row has no parent yet: the caller owns it until it is put into a tree.
TreeListItem* RemoteFileSystemModel::makeRow(const FileSystemItem& item)
{
    auto* row = new TreeListItem();
    row->setData(QVariant::fromValue(item), Qt::UserRole, 0);
    return row;
}
