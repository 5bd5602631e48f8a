/*
 * Passes the core's completion calls on to the list widget and converts between the core's
 * rectangles and Qt's screen coordinates. The list is created as a child of the editor widget, and
 * both are held through guarded pointers that turn null when the widgets are destroyed.
 * naturalRectangle reports the size the list wants, and setGeometry applies the rectangle the
 * caller settles on. A commit runs the other way, from a double click on the list to a message
 * sent to the editor.
 */
#include "text/widgets/CompletionListPopup.h"

#include "text/editor/CompletionItemList.h"
#include "text/widgets/CompletionList.h"
#include "text/widgets/CompletionListModel.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// The autoComplete command: commits the current row.
constexpr int kCommitCompletion = 2104;

} // namespace

CompletionListPopup::CompletionListPopup(EditorWidget* editor) : editor_(editor)
{
    list_ = new CompletionList(editor, [this] {
        if (editor_)
            editor_->send(kCommitCompletion);
    });
    // The widget must know its list: a platform that activates the list when
    // it shows takes the focus from the widget, which would close the list
    // it just opened, and the wheel over the list would scroll the text.
    if (editor)
        editor->setCompletionPopup(list_);
}

CompletionListPopup::~CompletionListPopup()
{
    // Deferred deletion lets a list whose own double click led here finish handling that event
    // first.
    if (list_)
        list_->deleteLater();
}

void CompletionListPopup::setItems(std::shared_ptr<CompletionItemList> items)
{
    if (list_)
        list_->setItems(std::move(items));
}

void CompletionListPopup::selectBest()
{
    if (list_)
        list_->selectBest();
}

int CompletionListPopup::currentRow() const
{
    // -1 stands for no current row and also for a list that is gone.
    return list_ && list_->currentIndex().isValid() ? list_->currentIndex().row() : -1;
}

QString CompletionListPopup::currentText() const
{
    if (!list_ || !list_->currentIndex().isValid())
        return QString();
    // This is the label as the model shows it, with whitespace simplified and long texts
    // shortened, not the item's raw text.
    return list_->completionModel()->itemText(list_->currentIndex());
}

int CompletionListPopup::maxRows() const
{
    return list_ ? list_->maxRows() : CompletionList::kDefaultMaxRows;
}

void CompletionListPopup::setMaxRows(int rows)
{
    if (list_)
        list_->setMaxRows(rows);
}

void CompletionListPopup::setFont(const QFont& font)
{
    if (list_)
        list_->setFont(font);
}

CompletionPopup::Rectangle CompletionListPopup::naturalRectangle(double x, double y) const
{
    if (!list_ || !editor_)
        return Rectangle();
    const QPoint global = editor_->viewport()->mapToGlobal(QPoint(static_cast<int>(x), static_cast<int>(y)));
    // The point may lie outside every screen, for example when the window is partly off the
    // desktop; the editor's own screen then stands in.
    QScreen* screen = QGuiApplication::screenAt(global);
    if (!screen)
        screen = editor_->screen();
    const QRect area = screen ? screen->availableGeometry() : QRect();
    const int lineHeight = editor_->editor() ? editor_->editor()->lineHeight() : 0;
    // The y passed in is taken as the top of the caret line; it must be global here, since the
    // room above and below is counted on the screen.
    const QRectF r = list_->listRectangle(area, global.y(), lineHeight);
    return Rectangle{0.0, 0.0, r.width(), r.height()};
}

double CompletionListPopup::textInset() const
{
    return list_ ? list_->textInset() : 0.0;
}

void CompletionListPopup::setGeometry(const Rectangle& rectangle)
{
    if (!list_ || !editor_)
        return;
    // Only the corner needs mapping, as the size is the same in both systems: left 10 and right
    // 210 give a width of 200.
    const QPoint topLeft = editor_->viewport()->mapToGlobal(
        QPoint(static_cast<int>(rectangle.left), static_cast<int>(rectangle.top)));
    list_->setGeometry(QRect(topLeft, QSize(static_cast<int>(rectangle.right - rectangle.left),
                                            static_cast<int>(rectangle.bottom - rectangle.top))));
}

void CompletionListPopup::show()
{
    if (list_)
        list_->show();
}

void CompletionListPopup::hide()
{
    if (list_)
        list_->hide();
}

bool CompletionListPopup::isVisible() const
{
    return list_ && list_->isVisible();
}

void CompletionListPopup::sendKey(int key)
{
    if (list_)
        list_->sendKey(key);
}
