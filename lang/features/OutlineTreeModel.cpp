/*
 * Answers the icon and tool tip of an outline item and leaves other roles to TreeModel. Both start
 * from the item's packed value: its low fields pick a region icon through the language's rules,
 * its serial asks the engine for the position of the name, whose timestamp the document supplies.
 * Rule sets looked up on the way are remembered per model.
 */
#include "lang/features/OutlineTreeModel.h"

#include "app/ApplicationTheme.h"
#include "lang/features/DocumentOutline.h"
#include "lang/features/Outline.h"
#include "text/document/Document.h"
#include "widgets/TreeItem.h"

#include <QIcon>
#include <QTextDocument>

namespace Lang {

OutlineTreeModel::OutlineTreeModel(Document& document, DocumentOutline& engine)
    : document_(document)
    , engine_(engine)
{
}

OutlineTreeModel::~OutlineTreeModel() = default;

Outline* OutlineTreeModel::rulesOf(int languageIndex) const
{
    // A null answer is cached as well, so a language without rules is asked for once.
    auto found = rules_.constFind(languageIndex);
    if (found != rules_.constEnd())
        return found.value();
    Outline* rules = engine_.rulesOf(languageIndex);
    rules_.insert(languageIndex, rules);
    return rules;
}

QVariant OutlineTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.column() != 0 || (role != Qt::DecorationRole && role != Qt::ToolTipRole))
        return TreeModel::data(index, role);
    const uint64_t value = TreeModel::data(index, kItemRole).toULongLong();
    if (role == Qt::DecorationRole) {
        QString name = QStringLiteral("tovik::label");
        // Bits 19 to 27 hold the region and bits 0 to 4 the language index: 0x180003 gives region
        // 3 of language 3.
        const int region = static_cast<int>((value >> 19) & 0x1FF);
        const Outline* rules = rulesOf(static_cast<int>(value & 0x1F));
        // Region 0, an index past the end and an empty slot keep the fallback name.
        if (rules && region > 0 && static_cast<size_t>(region) < rules->regions.size() && rules->regions[region])
            name = QString::fromUtf8(rules->regions[static_cast<size_t>(region)]->icon);
        ApplicationTheme* theme = ApplicationTheme::instance();
        return theme ? QVariant(theme->icon(name, QString())) : QVariant(QIcon());
    }
    const int64_t at = engine_.itemNamePosition(static_cast<uint32_t>(value >> 32));
    const QString time = document_.timestampText(at, at, 1);
    const QString title = TreeModel::data(index, Qt::DisplayRole).toString();
    // The title is the file's own text: a tool tip would render markup in it
    // (and load the images it names).
    const QString tip = time.isEmpty() ? title : QStringLiteral("%1\n%2").arg(title, time);
    return Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
}

} // namespace Lang
