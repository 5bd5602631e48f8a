#include "widgets/SafeEdit.h"

#include "app/ApplicationTheme.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolButton>

#include <cstdlib>

namespace {
// Past this many rejected draws the mask is set to a length that always fits,
// so removing many characters from a barely longer mask cannot spin.
constexpr int MaxMaskDraws = 16;

// 1 with probability one half, 2 and 3 with one quarter each.
int randomStep()
{
    const int r = std::rand() % 4;
    return r <= 1 ? 1 : r;
}
} // namespace

SafeEdit::SafeEdit(QWidget* parent, Tovik::EchoMode mode)
    : LineEdit(parent)
    , mode_(mode)
{
    passwordChar_ = stylePasswordCharacter();
    switch (mode_) {
    case Tovik::EchoAll:
        setEchoMode(QLineEdit::Normal);
        break;
    case Tovik::EchoEdit:
        setEchoMode(QLineEdit::PasswordEchoOnEdit);
        break;
    case Tovik::EchoNone:
    case Tovik::EchoRandom:
    default:
        setEchoMode(QLineEdit::Password);
        toggle_ = new QToolButton(this);
        toggle_->setCheckable(true);
        toggle_->setAutoRaise(true);
        toggle_->setCursor(Qt::ArrowCursor);
        // Tab goes on to the next field, as in any form: a focused toggle
        // hands the keys it ignores back to this field, so the confirmation
        // typed after a Tab would be appended to the password.
        toggle_->setFocusPolicy(Qt::NoFocus);
        toggle_->setIcon(ApplicationTheme::instance()->icon(QStringLiteral("tovik::invisible")));
        toggle_->setToolTip(tr("Show Text"));
        addWidget(toggle_, true);
        connect(toggle_, &QToolButton::clicked, this, &SafeEdit::onToggled);
        break;
    }
    if (mode_ == Tovik::EchoRandom)
        connect(this, &QLineEdit::textChanged, this, &SafeEdit::updateMask);
    if (toggle_)
        connect(this, &QLineEdit::selectionChanged, this, &SafeEdit::dropShownSelection);
}

void SafeEdit::onToggled(bool on)
{
    if (on && revealCheck_ && !revealCheck_()) {
        toggle_->setChecked(false);
        return;
    }
    if (on)
        deselect();
    toggle_->setIcon(ApplicationTheme::instance()->icon(on ? QStringLiteral("tovik::visible")
                                                           : QStringLiteral("tovik::invisible")));
    toggle_->setToolTip(on ? tr("Hide Text") : tr("Show Text"));
    setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password);
    setFocus();
}

// A hidden field never hands its text to the selection or the clipboard. Shown,
// the line edit would hand over whatever is selected on every mouse release and
// key press (the X selection, readable by any program) and on the copy keys: so
// while shown nothing stays selected, and there is nothing to hand over.
void SafeEdit::dropShownSelection()
{
    if (echoMode() == QLineEdit::Normal && hasSelectedText())
        deselect();
}

void SafeEdit::updateMask(const QString& text)
{
    const int length = text.size();
    if (length == lastLength_)
        return;
    const int previous = lastLength_;
    lastLength_ = length;
    if (length <= 0) {
        mask_.clear();
        update();
        return;
    }
    const int steps = qAbs(length - previous);
    const bool grew = length > previous;
    const int current = mask_.size();
    int accepted = -1;
    for (int draw = 0; draw < MaxMaskDraws && accepted < 0; ++draw) {
        int sum = 0;
        for (int i = 0; i < steps; ++i)
            sum += randomStep();
        const int candidate = grew ? current + sum : current - sum;
        if (candidate > 0 && candidate >= length)
            accepted = candidate;
    }
    if (accepted < 0)
        accepted = length;
    const int old = mask_.size();
    mask_.resize(accepted);
    for (int i = old; i < accepted; ++i)
        mask_[i] = passwordChar_;
    update();
}

QChar SafeEdit::stylePasswordCharacter() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    return QChar(style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, this));
}

void SafeEdit::paintEvent(QPaintEvent* event)
{
    if (mode_ != Tovik::EchoRandom || mask_.isEmpty() || (toggle_ && toggle_->isChecked())) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    style()->drawPrimitive(QStyle::PE_PanelLineEdit, &option, &painter, this);
    style()->drawItemText(&painter, lineEditTextRect(this), 0, palette(), true, mask_, QPalette::WindowText);
}

void SafeEdit::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        passwordChar_ = stylePasswordCharacter();
    QLineEdit::changeEvent(event);
}
