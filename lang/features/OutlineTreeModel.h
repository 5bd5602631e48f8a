#pragma once

#include "widgets/TreeModel.h"

#include <QHash>

#include <cstdint>

class Document;

namespace Lang {

class DocumentOutline;
class Outline;

// The outline of a document as the views see it: one tree item per symbol,
// its title as display text and item code | serial << 32 under role 263. Built
// whole by the outline engine after each finished pass and never changed once
// handed out; a view that keeps an older model keeps a consistent, if stale,
// tree. Decorations come from the symbol's region icon, tool tips add the
// time of the latest edit at the symbol's name. Read on the GUI thread only.
class OutlineTreeModel : public TreeModel {
    Q_OBJECT

public:
    static constexpr int kItemRole = Qt::UserRole + 7;

    OutlineTreeModel(Document& document, DocumentOutline& engine);
    ~OutlineTreeModel() override;

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    Outline* rulesOf(int languageIndex) const;

    Document& document_;
    DocumentOutline& engine_;
    mutable QHash<int, Outline*> rules_;
};

} // namespace Lang
