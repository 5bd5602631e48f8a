/*
 * Maps a slider in whole percent to an opacity fraction. Each slider move runs updateLabel() and
 * applyOpacity(), so there is nothing left to commit on closing. The installer registers an opener
 * with the application, which passes a title and a callback that receives the final slider value.
 */
#include "dialogs/WindowOpacityDialog.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "app/WidgetUtils.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>

namespace {

// Below a tenth the windows would be all but invisible, and hard to find again.
constexpr int minimumOpacityPercent = 10;
constexpr int maximumOpacityPercent = 100;

} // namespace

WindowOpacityDialog::WindowOpacityDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Window Opacity"));
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void WindowOpacityDialog::createWidgets()
{
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Close, this);
    label_ = new QLabel(this);
    slider_ = new QSlider(this);

    const double stored = CGlobalConfig::setting("application.windowOpacity").toDouble();
    // The setting is a fraction and the slider counts percent: 0.5 becomes 50.
    const int percent = int(stored * 100);
    updateLabel(percent);
    slider_->setOrientation(Qt::Horizontal);
    slider_->setMinimum(minimumOpacityPercent);
    slider_->setMaximum(maximumOpacityPercent);
    slider_->setSingleStep(10);
    // Set after the range, because a QSlider's default maximum of 99 would cut 100 down. It also
    // comes before connectSignals(), so opening the dialog does not apply an opacity.
    slider_->setValue(percent);

    auto* layout = new QFormLayout(this);
    layout->setRowWrapPolicy(QFormLayout::WrapAllRows);
    auto* row = new QHBoxLayout;
    row->addWidget(slider_);
    row->addWidget(label_);
    layout->addRow(tr("Window opacity:"), row);
    layout->addRow(buttons_);
    setMinimumSizeByScreen(this, 0.3, 0.1);
    slider_->setFocus();
}

void WindowOpacityDialog::connectSignals()
{
    // Close has the reject role, so the button box reports it through rejected.
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(slider_, &QSlider::valueChanged, this, &WindowOpacityDialog::updateLabel);
    connect(slider_, &QSlider::valueChanged, this, &WindowOpacityDialog::applyOpacity);
}

int WindowOpacityDialog::value() const
{
    return slider_->value();
}

// The two ends get words and the rest a fraction with two decimals: 10 reads "Transparent", 55
// reads "0.55" and 100 reads "Opaque".
void WindowOpacityDialog::updateLabel(int value)
{
    if (value == minimumOpacityPercent)
        label_->setText(tr("Transparent"));
    else if (value == maximumOpacityPercent)
        label_->setText(tr("Opaque"));
    else
        label_->setText(QString::number(value / 100.0, 'f', 2));
}

void WindowOpacityDialog::applyOpacity(int value)
{
    if (SuperApplication* app = superApp())
        app->setWindowOpacity(qBound(minimumOpacityPercent, value, maximumOpacityPercent) / 100.0, true);
}

void installWindowOpacityDialog()
{
    SuperApplication* app = superApp();
    if (!app)
        return;
    app->setOpacityDialogOpener([](QWidget* parent, const QString& title,
                                    std::function<void(bool accepted, int sliderValue)> finished) {
        auto* dialog = new WindowOpacityDialog(parent);
        dialog->setWindowTitle(title);
        // The dialog still exists when finished is emitted, so its value can be read. Ending it
        // with Close passes false along with the slider value.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
            finished(result == QDialog::Accepted, dialog->value());
        });
        dialog->open();
    });
}
