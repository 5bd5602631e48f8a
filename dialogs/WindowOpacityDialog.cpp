#include "dialogs/WindowOpacityDialog.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"

#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Below a tenth the windows would be all but invisible, and hard to find again.
constexpr int minimumPercent = 10;
constexpr int maximumPercent = 100;

int storedPercent()
{
    const double opacity = globalConfig() ? globalConfig()->value("application.windowOpacity", 1.0).toDouble() : 1.0;
    return qBound(0, int(std::lround(opacity * 100)), maximumPercent);
}

} // namespace

WindowOpacityDialog::WindowOpacityDialog(QWidget* parent)
    : QDialog(parent)
{
}

void WindowOpacityDialog::createWidgets()
{
    label_ = new QLabel(tr("Window opacity:"), this);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setRange(0, maximumPercent);
    slider_->setValue(storedPercent());
    label_->setBuddy(slider_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    layout->addWidget(slider_);
    slider_->setFocus();
}

void WindowOpacityDialog::connectSignals()
{
    connect(slider_, &QSlider::valueChanged, this, &WindowOpacityDialog::onValueChanged);
}

int WindowOpacityDialog::value() const
{
    return slider_ ? slider_->value() : 0;
}

void WindowOpacityDialog::onValueChanged(int value)
{
    if (SuperApplication* app = superApp())
        app->setWindowOpacity(qBound(minimumPercent, value, maximumPercent) / 100.0, true);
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
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->createWidgets();
        dialog->connectSignals();
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
            finished(result == QDialog::Accepted, dialog->value());
        });
        dialog->open();
    });
}
