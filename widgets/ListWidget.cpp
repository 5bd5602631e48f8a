/*
 * Narrows a list while the user types in a bound filter box. A text change there runs the filter,
 * which hides rows and picks the current one; navigation keys pressed in the box are caught by the
 * event filter and steer the list, while printable keys pressed in the list are sent to the box.
 * Resizing fits rows and their widgets to the width left inside the frame.
 */
#include "widgets/ListWidget.h"

#include "app/ApplicationTheme.h"
#include "widgets/FilterEdit.h"
#include "widgets/FuzzyMatcher.h"

#include <QKeyEvent>

#include <algorithm>

namespace {

// The filter's characters, already in lower case, in order in the text.
bool matchesSubsequence(const QString& lowerPattern, const QString& text)
{
    if (text.size() < lowerPattern.size())
        return false;
    // An empty pattern matches any text. Example: "lw" matches "ListWidget" because l is found at
    // index 0 and w at index 4, which brings p to 2.
    int p = 0;
    for (int i = 0; i < text.size() && p < lowerPattern.size(); ++i) {
        if (text.at(i).toLower() == lowerPattern.at(p))
            ++p;
    }
    return p == lowerPattern.size();
}

bool isTypingKey(const QKeyEvent* event)
{
    // Keypad digits and characters from a switched keyboard group still count as typing; Ctrl, Alt
    // and Meta combinations do not and go on to the base class.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    if (modifiers != Qt::NoModifier && modifiers != Qt::ShiftModifier)
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

} // namespace

ListWidget::ListWidget(bool spaceTogglesChecks, QWidget* parent)
    : QListWidget(parent)
    , spaceTogglesChecks_(spaceTogglesChecks)
    , filterPattern_(std::make_unique<FilterPattern>())
    , matcher_(std::make_unique<FuzzyMatcher>(0))
{
    setObjectName(QStringLiteral("ListWidget"));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformItemSizes(true);
    const int icon = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    setIconSize(QSize(icon, icon));
}

// Defined here because destroying the matcher needs the complete FuzzyMatcher type, which the
// header only forward-declares.
ListWidget::~ListWidget() = default;

void ListWidget::setFilterEdit(FilterEdit* filterEdit)
{
    // Binding the same box again would add a second connection and run the filter twice per
    // change.
    if (filterEdit == filterEdit_)
        return;
    if (filterEdit_) {
        filterEdit_->disconnect(this);
        filterEdit_->removeEventFilter(this);
    }
    filterEdit_ = filterEdit;
    if (!filterEdit_)
        return;
    filterEdit_->installEventFilter(this);
    connect(filterEdit_, &FilterEdit::filterChanged, this, &ListWidget::applyFilter);
}

QString ListWidget::itemText(QListWidgetItem* item) const
{
    return item->text();
}

void ListWidget::applyFilter(const QString& text)
{
    filterPattern_->text = text.toLower();
    filterPattern_->length = filterPattern_->text.size();
    matcher_->setPattern(text.toStdString());

    double bestScore = 0;
    int bestRow = 0;
    for (int row = 0; row < count(); ++row) {
        QListWidgetItem* item = this->item(row);
        if (filterPattern_->length == 0) {
            item->setHidden(false);
            continue;
        }
        const QString rowText = itemText(item);
        const bool matches = matchesSubsequence(filterPattern_->text, rowText);
        item->setHidden(!matches);
        if (!matches)
            continue;
        const double score = matcher_->score(rowText);
        // Strictly greater, so the earliest of equally scored rows wins; with an empty filter
        // nothing is scored and row 0 becomes current.
        if (score > bestScore) {
            bestScore = score;
            bestRow = row;
        }
    }
    setCurrentRow(bestRow);
}

int ListWidget::availableRowWidth() const
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    // Example: at width 300, with a frame of 1 and a scale of 1.5, the margin is max(1, 3) = 3,
    // which leaves 297.
    const double margin = std::max<double>(style()->pixelMetric(QStyle::PM_DockWidgetFrameWidth, nullptr, this),
                                           2 * (theme ? theme->scaleFactor(nullptr) : 1.0));
    return static_cast<int>(width() - margin);
}

bool ListWidget::eventFilter(QObject* watched, QEvent* event)
{
    // Keys handled here return true so that the edit does not process them as well; while the list
    // is hidden they stay with the edit.
    if (isVisible() && filterEdit_ && watched == filterEdit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit activated(currentIndex());
            return true;
        case Qt::Key_Up:
            setCurrentIndex(moveCursor(MoveUp, key->modifiers()));
            return true;
        case Qt::Key_Down:
            setCurrentIndex(moveCursor(MoveDown, key->modifiers()));
            return true;
        case Qt::Key_PageUp:
            setCurrentIndex(moveCursor(MovePageUp, key->modifiers()));
            return true;
        case Qt::Key_PageDown:
            setCurrentIndex(moveCursor(MovePageDown, key->modifiers()));
            return true;
        default:
            break;
        }
    }
    return QAbstractItemView::eventFilter(watched, event);
}

void ListWidget::keyPressEvent(QKeyEvent* event)
{
    if (spaceTogglesChecks_ && event->key() == Qt::Key_Space) {
        const QList<QListWidgetItem*> selected = selectedItems();
        if (!selected.isEmpty() && (selected.last()->flags() & Qt::ItemIsUserCheckable)) {
            // The last selected item decides for the whole selection: if it is unchecked the
            // checkable items become checked, otherwise, partially checked included, they become
            // unchecked.
            const Qt::CheckState state =
                selected.last()->checkState() == Qt::Unchecked ? Qt::Checked : Qt::Unchecked;
            for (QListWidgetItem* item : selected) {
                if (item->flags() & Qt::ItemIsUserCheckable)
                    item->setCheckState(state);
            }
            event->accept();
            return;
        }
    } else if (filterEdit_ && isTypingKey(event)) {
        // The typed character replaces the old filter text, and the focus moves so that the next
        // keys go straight into the box.
        filterEdit_->setText(event->text());
        filterEdit_->setFocus(Qt::OtherFocusReason);
        event->accept();
        return;
    }
    QAbstractItemView::keyPressEvent(event);
}

void ListWidget::resizeEvent(QResizeEvent* event)
{
    Q_UNUSED(event);
    const int w = availableRowWidth();
    int h = -1;
    for (int row = 0; row < count(); ++row) {
        // With uniform sizes only row 0 is measured and its height is reused for the other rows.
        if (row == 0 || !uniformItemSizes())
            h = sizeHintForRow(row);
        QListWidgetItem* item = this->item(row);
        if (QWidget* widget = itemWidget(item))
            widget->setFixedWidth(w);
        item->setSizeHint(QSize(w, h));
    }
}
