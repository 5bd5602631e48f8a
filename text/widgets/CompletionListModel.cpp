/*
 * Turns a shared item list into rows for the view. The list, its row count and the match pattern
 * change together inside one model reset, so the view never pairs a count with another list. For a
 * label, data takes the shortened text, matches it against the prefix and returns it as marked-up
 * text. Shortening relies on font metrics and a screen width that are fetched on first use and
 * kept until resetMetrics.
 */
#include "text/widgets/CompletionListModel.h"

#include "app/ApplicationTheme.h"
#include "text/editor/CompletionItemList.h"

#include <QColor>
#include <QFontMetrics>
#include <QIcon>
#include <QScreen>
#include <QWidget>

#include <algorithm>

CompletionListModel::CompletionListModel(QObject* parent) : HtmlListModel(parent)
{
}

CompletionListModel::~CompletionListModel() = default;

void CompletionListModel::setItems(std::shared_ptr<CompletionItemList> items)
{
    beginResetModel();
    items_ = std::move(items);
    // Qt counts rows in int, so the size is capped before the cast. Later range checks use this
    // count, not the vector's size.
    itemCount_ = items_ ? static_cast<int>(std::min<size_t>(items_->items.size(), INT32_MAX)) : 0;
    matcher_.setPattern(items_ ? items_->prefix.toStdString() : std::string());
    endResetModel();
}

int CompletionListModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is itself a row, and rows have no children.
    return parent.isValid() ? 0 : itemCount_;
}

const CompletionItem* CompletionListModel::itemAt(int row) const
{
    if (!items_ || row < 0 || row >= itemCount_)
        return nullptr;
    return &items_->items[static_cast<size_t>(row)];
}

QVariant CompletionListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return QVariant();
    const CompletionItem* item = itemAt(index.row());
    if (!item)
        return QVariant();
    if (role == Qt::DisplayRole) {
        // Matching runs on the shortened text, so the positions found fit the string that is
        // marked up.
        const QString text = itemText(index);
        if (text.isEmpty())
            return QVariant();
        // The highlight marks what the last match found, so match first.
        matcher_.matchText(text);
        return matcher_.highlightHtml(text, QColor(), QColor());
    }
    if (role == Qt::DecorationRole) {
        ApplicationTheme* theme = ApplicationTheme::instance();
        if (!theme)
            return QVariant();
        const QString name =
            item->isSnippet() ? QString::fromLatin1(kSnippetIcon) : QString::fromUtf8(item->key);
        return theme->icon(name);
    }
    return QVariant();
}

QString CompletionListModel::itemText(const QModelIndex& index) const
{
    const CompletionItem* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return QString();
    return elide(item->displayText.simplified(), Qt::ElideMiddle, 0.5);
}

QString CompletionListModel::itemDetail(const QModelIndex& index) const
{
    const CompletionItem* item = index.isValid() ? itemAt(index.row()) : nullptr;
    if (!item)
        return QString();
    // The delegate reads the detail as markup; item texts are always plain.
    return elide(QString::fromUtf8(item->detail).simplified(), Qt::ElideRight, 0.3).toHtmlEscaped();
}

QString CompletionListModel::elide(const QString& text, Qt::TextElideMode mode, double factor) const
{
    // The qualified call is needed because the model's parent(index) hides QObject's. Without a
    // widget as parent there is no font or screen to measure with, and texts stay whole.
    auto* widget = qobject_cast<QWidget*>(QObject::parent());
    if (!widget)
        return text;
    if (!metrics_) {
        QFont font = widget->font();
        // Matched characters are shown bold, so measuring in the regular weight could let a label
        // overrun its limit.
        font.setBold(true);
        font.setStyle(QFont::StyleItalic);
        metrics_ = std::make_unique<QFontMetrics>(font);
    }
    if (screenWidth_ == 0) {
        QScreen* screen = widget->screen();
        screenWidth_ = screen ? screen->availableGeometry().width() : 0;
    }
    // On a screen 1920 wide, a label may take 960 and a detail 576.
    const int limit = static_cast<int>(screenWidth_ * factor);
    // Short texts are never measured.
    if (static_cast<int64_t>(text.size()) * metrics_->averageCharWidth() <= limit)
        return text;
    return metrics_->elidedText(text, mode, limit);
}

QModelIndex CompletionListModel::bestRow() const
{
    int best = -1;
    int32_t bestScore = 0;
    for (int row = 0; row < itemCount_; ++row) {
        const int32_t score = itemAt(row)->matchValue();
        // Equal scores keep the earlier row: scores 5, 9, 9 pick row 1.
        if (score > bestScore) {
            bestScore = score;
            best = row;
        }
    }
    return best < 0 ? QModelIndex() : index(best, 0);
}

float CompletionListModel::neighbourRatio(int row) const
{
    const CompletionItem* item = itemAt(row);
    // The first row has nothing above it, and a zero score must not reach the division below.
    if (row <= 0 || !item || item->matchValue() == 0)
        return 0.0f;
    int32_t rival = 0;
    // Row 5 looks at rows 2, 3 and 4; row 1 looks at row 0 alone. Scores of 60, 90 and 70 above a
    // row scoring 100 give 0.9.
    for (int r = std::max(0, row - 3); r < row; ++r)
        rival = std::max(rival, itemAt(r)->matchValue());
    return static_cast<float>(rival) / static_cast<float>(item->matchValue());
}

void CompletionListModel::resetMetrics()
{
    // Both caches are refilled by the next text that is shortened.
    metrics_.reset();
    screenWidth_ = 0;
}
