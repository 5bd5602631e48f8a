/*
 * Shows a dialog's categories as a tree built from nested lists of names. Each item displays the
 * translated name and keeps the untranslated one under its own role, which is what the current
 * name is read from. Selecting by text compares the displayed, translated form instead.
 */
#include "dialogs/CategoryTree.h"

#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QSignalBlocker>
#include <QStandardItemModel>

CategoryTree::CategoryTree(QWidget* parent)
    : TreeView(true, parent)
{
    setFrameShape(QFrame::NoFrame);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(true);
}

CategoryTree::~CategoryTree() = default;

CategoryTree* CategoryTree::build(QWidget* dialog, const QVariantList& categories, const char* context,
                                  const NameFilter& hidden)
{
    auto* tree = new CategoryTree(dialog);
    tree->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    auto* model = new QStandardItemModel(tree);
    appendItems(model->invisibleRootItem(), categories, context, hidden);
    tree->setItemModel(model);
    // Expands only what the model already holds, so it comes after filling and setting it.
    tree->expandAll();
    return tree;
}

void CategoryTree::appendItems(QStandardItem* parent, const QVariantList& categories, const char* context,
                               const NameFilter& hidden)
{
    // A nested list belongs to the name before it: A, [B, C], D puts B and C under A, and D beside
    // A. A list with no name before it lands in the parent itself.
    QStandardItem* last = parent;
    for (const QVariant& element : categories) {
        if (element.type() == QVariant::String) {
            const QString name = element.toString();
            if (hidden && hidden(name))
                continue;
            auto* item = new QStandardItem(QCoreApplication::translate(context, name.toUtf8().constData()));
            item->setData(name, NameRole);
            parent->appendRow(item);
            last = item;
        } else if (element.type() == QVariant::List) {
            appendItems(last, element.toList(), context, hidden);
        }
    }
}

QString CategoryTree::currentName() const
{
    const QModelIndex index = currentIndex();
    return index.isValid() ? index.data(NameRole).toString() : QString();
}

void CategoryTree::selectFirst()
{
    QItemSelectionModel* selection = selectionModel();
    {
        // Clearing also drops the current index, so choosing the first row counts as a change even
        // if it was current before. Blocking the signals keeps listeners from seeing the empty
        // state between.
        const QSignalBlocker blocker(selection);
        selection->clear();
    }
    selection->setCurrentIndex(model()->index(0, 0), QItemSelectionModel::SelectCurrent);
}

bool CategoryTree::selectByText(const QString& text)
{
    if (text.isEmpty() || model()->rowCount() == 0)
        return false;
    // Starts at the first top-level row, descends into children and stops at one hit.
    const QModelIndexList hits = model()->match(model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                Qt::MatchExactly | Qt::MatchRecursive);
    if (hits.isEmpty())
        return false;
    setCurrentIndex(hits.first());
    return true;
}
