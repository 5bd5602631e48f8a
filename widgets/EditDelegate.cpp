/*
 * Runs in-place renaming for item views and reports the new name instead of writing it. The view
 * calls createEditor, setEditorData and updateEditorGeometry to open an editor, and setModelData
 * to finish. The event filter decides which ways of leaving the editor may reach that last step.
 * The const overrides keep the current editor, the viewport and the smallest width in mutable
 * members, which the filter and the growing code read later. Work that would disturb an event
 * still being handled is put off with a zero timer or a queued connection.
 */
#include "widgets/EditDelegate.h"

#include <QAbstractProxyModel>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSortFilterProxyModel>
#include <QStyle>
#include <QTimer>
#include <QToolTip>

#include "app/AbstractKitWindow.h"
#include "app/MessagePrompt.h"

namespace {

constexpr int kMaxTextWidth = 800;

EditDelegate::BaseNameProbe& baseNameProbe()
{
    // One probe serves all delegates, and it is constructed on first use, so it may be installed
    // at any time. An empty function turns preselection off.
    static EditDelegate::BaseNameProbe probe;
    return probe;
}

} // namespace

void EditDelegate::setBaseNameProbe(BaseNameProbe probe)
{
    baseNameProbe() = std::move(probe);
}

EditDelegate::EditDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

EditDelegate::~EditDelegate() = default;

// Only a line edit gets the cap and the margins; any other widget, or null, gets the bare text
// width. Text 1000 wide with text margins of 2 on both sides, no contents margins and a spacing of
// 6 gives 800 + 4 + 6 = 810.
int EditDelegate::textWidth(const QWidget* widget, const QFontMetrics& metrics, const QString& text)
{
    const int width = metrics.horizontalAdvance(text);
    const auto* edit = qobject_cast<const QLineEdit*>(widget);
    if (!edit)
        return width;
    const QMargins contents = edit->contentsMargins();
    const QMargins textMargins = edit->textMargins();
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    // The old layout spacing metric is still what the styles answer sensibly.
    const int spacing = edit->style()->pixelMetric(QStyle::PM_DefaultLayoutSpacing, nullptr, edit);
    QT_WARNING_POP
    return std::min(width, kMaxTextWidth) + contents.left() + contents.right() + textMargins.left()
        + textMargins.right() + spacing;
}

void EditDelegate::selectBaseName(QLineEdit* editor)
{
    // An extension here is a dot, a letter and at least one more letter or digit, and a run of
    // them at the end counts as one. "archive.tar.gz" matches from 7, so "archive" is selected;
    // "v1.2.conf" keeps "v1.2", because ".2" starts with a digit.
    static const QRegularExpression extensions(QStringLiteral("(\\.[a-zA-Z][a-zA-Z0-9]+)+$"));
    const QRegularExpressionMatch match = extensions.match(editor->text());
    // A name such as ".bashrc" matches from 0 and has no stem, so its selection is left alone.
    if (match.hasMatch() && match.capturedStart() > 0)
        editor->setSelection(0, match.capturedStart());
}

QWidget* EditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    // Without a kit window above the view this stays null and the editor becomes a top-level
    // window, which updateEditorGeometry places in screen coordinates.
    QWidget* window = nullptr;
    for (QObject* object = parent; object; object = object->parent()) {
        if (auto* kit = qobject_cast<AbstractKitWindow*>(object)) {
            window = kit;
            break;
        }
    }
    viewport = parent;
    // Lets eventFilter see the wheel over the view.
    if (parent)
        parent->installEventFilter(const_cast<EditDelegate*>(this));
    // One editor at a time. The old one may still be handling an event, so it is not deleted on
    // the spot.
    if (editor)
        editor->deleteLater();

    auto* edit = new QLineEdit(window);
    edit->setFrame(false);
    edit->setAttribute(Qt::WA_DeleteOnClose);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    // QLineEdit does not take ownership, so the validator has to outlive the editor.
    if (validator)
        edit->setValidator(validator);
    editor = edit;

    auto* self = const_cast<EditDelegate*>(this);
    connect(edit, &QLineEdit::textChanged, edit, [] { QToolTip::hideText(); });
    connect(edit, &QLineEdit::textEdited, self, &EditDelegate::growEditor, Qt::QueuedConnection);
    connect(edit, &QLineEdit::inputRejected, self, &EditDelegate::showRejectMessage, Qt::QueuedConnection);
    return edit;
}

void EditDelegate::setEditorData(QWidget* editorWidget, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editorWidget);
    if (!edit)
        return;
    edit->setText(index.data(Qt::DisplayRole).toString());
    if (!index.model())
        return;
    QModelIndex source = index;
    // Proxies may be stacked, and the probe knows only rows of the innermost model. An index that
    // maps to nothing has no model, which ends the loop.
    while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
        source = proxy->mapToSource(source);
    const BaseNameProbe& probe = baseNameProbe();
    if (probe && source.isValid() && probe(source)) {
        QPointer<QLineEdit> guarded(edit);
        // The view selects the whole text right after this method returns, which would undo an
        // immediate selection.
        QTimer::singleShot(0, edit, [guarded] {
            if (guarded)
                selectBaseName(guarded);
        });
    }
}

void EditDelegate::setModelData(QWidget* editorWidget, QAbstractItemModel* model, const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editorWidget);
    if (!edit)
        return;
    // Blank text ends the edit without a report, so the item keeps its name.
    const QString text = edit->text().trimmed();
    if (text.isEmpty())
        return;
    // A name the validator holds as not yet whole ("a/b") is refused, not
    // cut to what it allows.
    // A name the validator holds as not yet whole ("a/b") is never taken,
    // nor cut to what it allows.
    if (edit->validator() && !edit->hasAcceptableInput())
        return;
    QModelIndex target = index;
    const QAbstractItemModel* targetModel = model;
    // One sort or filter proxy is taken off here; with any other model, commitText carries the
    // view's own model and index.
    if (auto* proxy = qobject_cast<QSortFilterProxyModel*>(model)) {
        targetModel = proxy->sourceModel();
        target = proxy->mapToSource(index);
    }
    // The text is not compared with the old name, so receivers get unchanged names too.
    emit const_cast<EditDelegate*>(this)->commitText(targetModel, target, text);
}

void EditDelegate::updateEditorGeometry(QWidget* editorWidget, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    auto* edit = qobject_cast<QLineEdit*>(editorWidget);
    if (!edit)
        return;
    QStyleOptionViewItem copy = option;
    initStyleOption(&copy, index);
    const int width = textWidth(edit, copy.fontMetrics, copy.text);
    // The floor for growEditor: deleting text does not make the editor narrower than it opened.
    minimumEditorWidth = width;

    // Starts after the icon: a cell at 10 with a decoration 16 wide puts the editor at 26.
    const int left = option.rect.left() + option.decorationSize.width();
    QPoint topLeft(left, option.rect.top());
    QPoint bottomRight(left + width, option.rect.bottom());
    if (viewport && edit->parentWidget()) {
        // mapTo needs an ancestor of the viewport; createEditor found this parent by walking up
        // from it.
        topLeft = viewport->mapTo(edit->parentWidget(), topLeft);
        bottomRight = viewport->mapTo(edit->parentWidget(), bottomRight);
    } else if (viewport && !edit->parentWidget()) {
        // A top-level editor sits where the cell is on the screen.
        topLeft = viewport->mapToGlobal(topLeft);
        bottomRight = viewport->mapToGlobal(bottomRight);
    }
    edit->setGeometry(QRect(topLeft, bottomRight));
}

bool EditDelegate::eventFilter(QObject* object, QEvent* event)
{
    // Has to come before the checks below, and returning true keeps the base class from seeing the
    // event.
    if (object == editor.data() && event->type() == QEvent::FocusOut && focusLeftForAnotherWindow(event)) {
        // A menu or dialog took the keys: the editor must not take the
        // ones typed after it closes, and what was typed so far is no
        // name anybody confirmed. The base would commit it.
        QTimer::singleShot(0, this, [this, closing = editor] {
            // The copy names the editor that lost the focus; the member may point to a newer one
            // by the time the timer runs.
            if (closing)
                emit closeEditor(closing.data(), QAbstractItemDelegate::RevertModelCache);
        });
        return true;
    }
    // On the release: a tool tip goes at any key's press or release.
    if (object == editor.data() && event->type() == QEvent::KeyRelease && !editor->hasAcceptableInput()) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            showRejectMessage();
    }
    // The focus went elsewhere in the window: the editor closes without the
    // text, and a tool tip would go with the click's release, so the word
    // comes in a box.
    if (object == editor.data() && event->type() == QEvent::FocusOut && editor->validator()
        && !editor->hasAcceptableInput() && !editor->text().trimmed().isEmpty() && !rejectMessage.isEmpty()) {
        // Window and message are copied now, because the editor may be gone when the box opens.
        QPointer<QWidget> window = editor->window();
        const QString message = rejectMessage;
        QTimer::singleShot(0, this, [window, message] { MessagePrompt::warning(window.data(), tr("Rename"), message); });
    }
    // The editor is not a child of the view, so it would stay put while the rows scroll under it;
    // it closes without a commit.
    if (object == viewport && event->type() == QEvent::Wheel) {
        QTimer::singleShot(0, this, [this] {
            emit closeEditor(editor.data(), QAbstractItemDelegate::RevertModelCache);
        });
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

bool EditDelegate::focusLeftForAnotherWindow(const QEvent* event) const
{
    // The cast holds only because eventFilter has checked for a focus-out first.
    const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
    if (reason == Qt::ActiveWindowFocusReason)
        return true;
    // Other reasons, such as a click or Tab, are left to the later checks and the base class.
    if (reason != Qt::PopupFocusReason)
        return false;
    // The editor's own menu (cut, copy, paste) belongs to the edit.
    for (const QObject* owner = QApplication::activePopupWidget(); owner; owner = owner->parent()) {
        if (owner == editor.data())
            return false;
    }
    return true;
}

void EditDelegate::growEditor()
{
    if (!editor)
        return;
    const int width = textWidth(editor, editor->fontMetrics(), editor->text());
    QRect frame = editor->frameGeometry();
    // With the left edge at 26, a floor of 120 and text 150 wide, the right edge goes to 176.
    frame.setRight(frame.left() + std::max(minimumEditorWidth, width));
    editor->setGeometry(frame);
}

void EditDelegate::showRejectMessage()
{
    // The editor may have gone before the queued call arrives; an empty message turns the tip off.
    if (!editor || rejectMessage.isEmpty())
        return;
    const QPoint below = editor->mapToGlobal(QPoint(0, editor->contentsRect().height()));
    QToolTip::showText(below, rejectMessage, editor);
}
