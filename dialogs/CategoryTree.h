#pragma once

#include "widgets/TreeView.h"

#include <QVariantList>

#include <functional>

class QStandardItem;

// The tree of setting categories at the left of the settings and session
// dialogs. Its model is filled from a nested category list: a name is a
// category, a list right after a name holds that category's subcategories,
// and a list that stands first in its list belongs to the list's own parent.
// Every item keeps its untranslated name under NameRole; that name, never the
// shown text, identifies the category, so pages are found in every language.
// Owned by its dialog; GUI thread only.
class CategoryTree : public TreeView {
public:
    static constexpr int NameRole = Qt::UserRole + 1;
    // Answers true for a name the tree leaves out.
    using NameFilter = std::function<bool(const QString& name)>;

    explicit CategoryTree(QWidget* parent);
    ~CategoryTree() override;

    // A framed, single-selection tree with the dialog as parent, filled from
    // the list with texts translated in the dialog's context, fully expanded.
    static CategoryTree* build(QWidget* dialog, const QVariantList& categories, const char* context,
                               const NameFilter& hidden = {});
    static void appendItems(QStandardItem* parent, const QVariantList& categories, const char* context,
                            const NameFilter& hidden = {});

    // The untranslated name of the current category; empty when none is current.
    QString currentName() const;
    // Makes the first category current even when it already was, so that a
    // listener of the selection model's currentChanged shows its page.
    void selectFirst();
    // Makes the first category whose shown text is the given one current;
    // false when there is none.
    bool selectByText(const QString& text);
};
