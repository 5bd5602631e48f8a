/*
 * Places widgets inside a line edit and keeps the typed text clear of them through the text
 * margins. One layout holds the left group, a stretch and the right group; leftCount_ is the size
 * of the left group and so also the index of the stretch. Changes to the layout emit
 * layoutRequested, and updateTextMargins then sums each group's width. The free functions at the
 * end work on any QLineEdit: one keeps a property that tells styles when the placeholder shows,
 * the other finds the rectangle left for the text.
 */
#include "widgets/LineEdit.h"

#include "app/ApplicationTheme.h"
#include "widgets/SideButton.h"
#include "widgets/SideSeparator.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStyle>
#include <QStyleOptionFrame>

LineEdit::LineEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // The layout's margins equal the style's frame width, so the side widgets do not cover the
    // frame.
    const int frame = static_cast<int>(
        ApplicationTheme::instance()->scaled(this, style()->pixelMetric(QStyle::PM_DefaultFrameWidth)));
    layout_ = new QHBoxLayout;
    layout_->setContentsMargins(frame, frame, frame, frame);
    layout_->setSpacing(0);
    // Divides the two groups; the index arithmetic in addWidget and sideWidth counts on it staying
    // in the layout.
    layout_->addStretch(1);
    setLayout(layout_);
    updateTextMargins();

    connect(this, &QLineEdit::textChanged, this, [this] { updatePlaceholderProperty(this); });
    // A visible field relayouts through QEvent::LayoutRequest; a hidden one
    // never gets that event, so its margins are brought up to date here.
    connect(this, &LineEdit::layoutRequested, this, [this] {
        if (!isVisible())
            updateTextMargins();
    }, Qt::QueuedConnection);
}

void LineEdit::addWidget(QWidget* widget, bool right)
{
    if (!widget)
        return;
    // From here on, right names the group after the stretch, not the side the caller asked for.
    if (isRightToLeft())
        right = !right;
    if (right) {
        // With the completer button last, index count() - 1 is the place just before it: stretch,
        // A, button make a count of 3, and the new widget goes in at 2. The button itself must
        // skip this branch, as it is not in the layout yet.
        if (completerButton_ && widget != completerButton_)
            layout_->insertWidget(layout_->count() - 1, widget);
        else
            layout_->addWidget(widget);
    } else {
        // Goes in directly before the stretch, behind the earlier left widgets; the count then
        // moves on with the stretch.
        layout_->insertWidget(leftCount_, widget);
        ++leftCount_;
    }
    emit layoutRequested();
}

void LineEdit::addSeparator(bool right)
{
    addWidget(new SideSeparator, right);
}

void LineEdit::addCompleterButton()
{
    if (completerButton_)
        return;
    // Set before addWidget runs, which compares the widget with this member.
    completerButton_ = new SideButton(this);
    completerButton_->setObjectName(QStringLiteral("CompleterButton"));
    completerButton_->setCheckable(true);
    completerButton_->setIcon(ApplicationTheme::instance()->icon(QStringLiteral("tovik::dropDown")));
    completerButton_->setProperty("iconFile", QStringLiteral("tovik::dropDown"));
    addWidget(completerButton_, true);
    // The button is checkable, so clicked passes on its new checked state; the Down key sends
    // true.
    connect(completerButton_, &QAbstractButton::clicked, this, &LineEdit::completerRequested);
}

void LineEdit::removeWidget(QWidget* widget)
{
    if (!widget)
        return;
    // Looked up before the removal, after which indexOf would give -1. Only an index below
    // leftCount_ belongs to the left group; a widget that is not in the layout gives -1 and leaves
    // the count alone.
    const int index = layout_->indexOf(widget);
    if (index >= 0 && index < leftCount_)
        --leftCount_;
    layout_->removeWidget(widget);
    // The widget is hidden, not deleted, and keeps its parent.
    widget->hide();
    emit layoutRequested();
}

void LineEdit::setSpacing(int spacing)
{
    layout_->setSpacing(spacing);
    emit layoutRequested();
}

int LineEdit::spacing() const
{
    return layout_->spacing();
}

void LineEdit::setPlaceholderText(const QString& text)
{
    QLineEdit::setPlaceholderText(text);
    updatePlaceholderProperty(this);
}

void LineEdit::updateTextMargins()
{
    setTextMargins(sideWidth(false), 0, sideWidth(true), 0);
}

int LineEdit::sideWidth(bool right) const
{
    // The right group starts one past the stretch, which sits at leftCount_ itself.
    const int first = right ? leftCount_ + 1 : 0;
    const int end = right ? layout_->count() : leftCount_;
    int width = 0;
    for (int i = first; i < end; ++i) {
        QWidget* widget = layout_->itemAt(i)->widget();
        // Children of a field not shown yet count unless hidden on purpose.
        if (widget && widget->isVisibleTo(this))
            width += layout_->spacing() + widget->sizeHint().width();
    }
    return width;
}

QSize LineEdit::minimumSizeHint() const
{
    QSize size = QLineEdit::minimumSizeHint();
    const QMargins margins = layout_->contentsMargins();
    // Leaves room for about four wide letters between the groups: sides of 20 and 40, an "m" of 9
    // and margins of 2 each give 100.
    const int wanted = sideWidth(false) + sideWidth(true) + 4 * fontMetrics().width(QLatin1Char('m'))
        + margins.left() + margins.right();
    size.setWidth(qMax(size.width(), wanted));
    return size;
}

bool LineEdit::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::LayoutDirectionChange:
        layout_->setDirection(isRightToLeft() ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
        break;
    case QEvent::LayoutRequest:
        // Qt sends this when a child is shown, hidden or changes its size hint, so the margins
        // follow without a call from outside.
        updateTextMargins();
        break;
    default:
        break;
    }
    return QLineEdit::event(event);
}

void LineEdit::keyPressEvent(QKeyEvent* event)
{
    // With a completer button, Up and Down never reach QLineEdit: Down asks for the completer, Up
    // is swallowed, and accepting the event keeps it from going on to the parent.
    if (completerButton_ && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        if (event->key() == Qt::Key_Down)
            emit completerRequested(true);
        event->accept();
        return;
    }
    QLineEdit::keyPressEvent(event);
}

void updatePlaceholderProperty(QLineEdit* edit)
{
    const bool showing = edit->text().isEmpty() && !edit->placeholderText().isEmpty();
    // A property that is not set reads as false, so polishing is repeated only when the state
    // really changes.
    if (edit->property("PlaceHolderText").toBool() == showing)
        return;
    // An invalid QVariant removes the dynamic property. Style sheet rules that select on a
    // property are not worked out again when it changes, hence the unpolish and polish.
    edit->setProperty("PlaceHolderText", showing ? QVariant(true) : QVariant());
    edit->style()->unpolish(edit);
    edit->style()->polish(edit);
    edit->repaint();
}

// QLineEdit::initStyleOption is protected; a subclass reaches it for any field.
namespace {
class StyleOptionAccess : public QLineEdit {
public:
    // The member pointer is named through the subclass but has QLineEdit's type, so it can be
    // called on a field that is no StyleOptionAccess.
    static void fill(const QLineEdit* edit, QStyleOptionFrame* option)
    {
        (edit->*(&StyleOptionAccess::initStyleOption))(option);
    }
};
} // namespace

QRect lineEditTextRect(QLineEdit* edit)
{
    QStyleOptionFrame option;
    StyleOptionAccess::fill(edit, &option);
    // The style's rectangle leaves out the frame but knows nothing of the text margins, so these
    // are taken off here: contents from 2 to 197 with margins of 20 and 40 become 22 to 157. Top
    // and bottom margins are not applied.
    QRect rect = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
    const QMargins margins = edit->textMargins();
    rect.setLeft(rect.left() + margins.left());
    rect.setRight(rect.right() - margins.right());
    return rect;
}
