/*
 * Puts the window framework's modal questions to the user, or to callbacks that stand in for the
 * user. Each call first looks in one process-wide set of askers; a non-empty member answers and no
 * dialog is built. Otherwise the call runs a toolkit dialog and blocks until it closes. Because
 * the set is read at each call, an install affects the next question, not a dialog already open.
 */
#include "kit/KitPrompts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QColorDialog>
#include <QCoreApplication>
#include <QInputDialog>

namespace {

KitPrompts::Askers& installedAskers()
{
    // Constructed on the first call, so an install made while other sources' statics are being
    // initialised still finds a live object.
    static KitPrompts::Askers askers;
    return askers;
}

} // namespace

void KitPrompts::install(const Askers& askers)
{
    // Replaces the whole set rather than merging it: installing an Askers with just text filled
    // drops an earlier question asker, and a default Askers brings all the toolkit dialogs back.
    installedAskers() = askers;
}

QMessageBox::StandardButton KitPrompts::question(QWidget* parent, const QString& title, const QString& text,
                                                 QMessageBox::StandardButtons buttons)
{
    if (installedAskers().question)
        return installedAskers().question(parent, title, text, buttons);
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    // Without this the box guesses the format, and a file name containing tags could be rendered
    // as markup instead of shown literally.
    box.setTextFormat(Qt::PlainText);
    box.setDefaultButton(QMessageBox::NoButton);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton KitPrompts::question(
    QWidget* parent, const QString& title, const QString& text, QMessageBox::StandardButtons buttons,
    const std::vector<std::pair<QMessageBox::StandardButton, QString>>& labels)
{
    if (installedAskers().question)
        return installedAskers().question(parent, title, text, buttons);
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    for (const auto& label : labels) {
        // button returns null for a standard button that is not in the box, so a label for a
        // button not offered is ignored.
        if (QAbstractButton* button = box.button(label.first))
            button->setText(label.second);
    }
    box.setDefaultButton((buttons & QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::NoButton);
    return QMessageBox::StandardButton(box.exec());
}

QMessageBox::StandardButton KitPrompts::questionWithDontShowAgain(QWidget* parent, const QString& title,
                                                                  const QString& text,
                                                                  QMessageBox::StandardButtons buttons,
                                                                  bool* dontShowAgain)
{
    if (installedAskers().questionWithDontShowAgain)
        return installedAskers().questionWithDontShowAgain(parent, title, text, buttons, dontShowAgain);
    QMessageBox box(QMessageBox::Warning, title, text, buttons, parent);
    box.setTextFormat(Qt::PlainText);
    // Cancel wins over No: Yes|No|Cancel defaults to Cancel, Yes|No to No. With neither present,
    // the choice is left to QMessageBox.
    if (buttons & QMessageBox::Cancel)
        box.setDefaultButton(QMessageBox::Cancel);
    else if (buttons & QMessageBox::No)
        box.setDefaultButton(QMessageBox::No);
    auto* check = new QCheckBox(QCoreApplication::translate("MainWindow", "Don't show this message again"));
    // The box takes ownership of the check box, so its state must be read before the box goes out
    // of scope.
    box.setCheckBox(check);
    const auto pressed = QMessageBox::StandardButton(box.exec());
    // Written whichever button was pressed, Cancel included; a caller not interested in the tick
    // may pass null.
    if (dontShowAgain)
        *dontShowAgain = check->isChecked();
    return pressed;
}

QString KitPrompts::text(QWidget* parent, const QString& title, const QString& label, const QString& text)
{
    if (installedAskers().text)
        return installedAskers().text(parent, title, label, text);
    return QInputDialog::getText(parent, title, label, QLineEdit::Normal, text);
}

QColor KitPrompts::color(QWidget* parent, const QString& title, const QColor& initial)
{
    if (installedAskers().color)
        return installedAskers().color(parent, title, initial);
    return QColorDialog::getColor(initial, parent, title,
                                  QColorDialog::ShowAlphaChannel | QColorDialog::DontUseNativeDialog);
}
