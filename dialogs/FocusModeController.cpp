/*
 * Builds one line of choices: an icon, a title and either three exclusive buttons or, for the
 * window opacity, a slider with a text beside it. The name given to the constructor decides which
 * of the two is made, and the pointers of the other kind stay null. The state is not stored apart
 * but read from the checked button, so button clicks and setState cannot disagree.
 */
#include "dialogs/FocusModeController.h"

#include "widgets/HtmlLabel.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>

namespace {

const char opacityLineName[] = "WindowOpacityMode";

QToolButton* focusModeButton(const QString& text, const char* objectName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(objectName));
    button->setText(text);
    button->setToolTip(text);
    button->setCheckable(true);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FocusModeController::FocusModeController(const QString& name, const QIcon& icon, const QString& title,
    QWidget* parent)
    : QWidget(parent)
    , name_(name)
{
    const int iconSide = style()->pixelMetric(QStyle::PM_SmallIconSize);
    iconLabel_ = new QLabel(this);
    iconLabel_->setObjectName(QStringLiteral("IconLabel"));
    iconLabel_->setFixedSize(iconSide, iconSide);
    // An empty icon leaves the label blank but at its fixed size, so the title starts where it
    // does on lines with an icon.
    if (!icon.isNull())
        iconLabel_->setPixmap(icon.pixmap(iconSide, iconSide));
    titleLabel_ = new HtmlLabel(this);
    titleLabel_->setObjectName(QStringLiteral("TitleLabel"));
    // Shown as it is, so that a title with markup characters is not read as HTML.
    titleLabel_->setTextFormat(Qt::PlainText);
    titleLabel_->setText(title);
    titleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titleLabel_->setElideMode(Qt::ElideRight);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(iconLabel_);
    row->addWidget(titleLabel_);
    auto* inner = new QHBoxLayout;
    inner->setSpacing(0);
    inner->setContentsMargins(0, 0, 0, 0);
    row->addLayout(inner);

    if (name == QLatin1String(opacityLineName)) {
        slider_ = new QSlider(Qt::Horizontal, this);
        slider_->setRange(0, 100);
        slider_->setSingleStep(10);
        slider_->setValue(0);
        valueLabel_ = new QLabel(this);
        connect(slider_, &QSlider::valueChanged, this, &FocusModeController::updateValueLabel);
        // Called by hand because the slider already stands at 0 and sends no valueChanged, while
        // the label needs its first text.
        updateValueLabel(0);
        inner->addStretch(1);
        inner->addWidget(valueLabel_);
        inner->addWidget(slider_, 1);
        // No buttons are made on this line, so state() answers Preserve and setState() does
        // nothing.
        return;
    }
    // For the two modes the hide button reads No and the show button Yes; the states behind them
    // are still Hide and Show.
    const bool mode = name == QLatin1String("FullScreenMode") || name == QLatin1String("AlwaysOnTopMode");
    hideButton_ = focusModeButton(mode ? tr("No") : tr("Hide"), "HideButton", this);
    showButton_ = focusModeButton(mode ? tr("Yes") : tr("Show"), "ShowButton", this);
    preserveButton_ = focusModeButton(tr("Preserve"), "PreserveButton", this);
    buttons_ = new QButtonGroup(this);
    buttons_->setExclusive(true);
    for (QToolButton* button : {hideButton_, showButton_, preserveButton_})
        buttons_->addButton(button);
    inner->addWidget(showButton_);
    inner->addWidget(hideButton_);
    inner->addWidget(preserveButton_);
}

FocusModeController::State FocusModeController::state() const
{
    // With no button checked, as on a new line before setState, the answer falls through to
    // Preserve.
    if (hideButton_ && hideButton_->isChecked())
        return Hide;
    if (showButton_ && showButton_->isChecked())
        return Show;
    return Preserve;
}

void FocusModeController::setState(State state)
{
    // Checking one button is enough: the exclusive group unchecks the one chosen before.
    if (QToolButton* chosen = button(state))
        chosen->setChecked(true);
}

QToolButton* FocusModeController::button(State state) const
{
    switch (state) {
    case Show:
        return showButton_;
    case Hide:
        return hideButton_;
    case Preserve:
        return preserveButton_;
    }
    return nullptr;
}

void FocusModeController::updateValueLabel(int value)
{
    // The ends of the range get words, the values between them a fraction with two decimals: 35
    // gives 0.35 and 5 gives 0.05.
    QString text;
    if (value == 0)
        text = tr("Transparent");
    else if (value == 100)
        text = tr("Opaque");
    else
        text = QString::number(value / 100.0, 'f', 2);
    valueLabel_->setText(text + QLatin1Char(' '));
}
