#pragma once

#include <QColor>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

class QWidget;

// The modal questions of the window framework. Each has a default that shows
// the toolkit's dialog; tests and headless runs install answers instead, so
// that nothing waits for a person. GUI thread only.
namespace KitPrompts {

struct Askers {
    // A warning box with the buttons and no default button; the button pressed.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons)>
        question;
    // A warning box with a "Don't show this message again" box; the button
    // pressed and whether the box was ticked.
    std::function<QMessageBox::StandardButton(QWidget* parent, const QString& title, const QString& text,
                                              QMessageBox::StandardButtons buttons, bool* dontShowAgain)>
        questionWithDontShowAgain;
    // A line of text; empty when cancelled.
    std::function<QString(QWidget* parent, const QString& title, const QString& label, const QString& text)> text;
    // A colour with alpha; invalid when cancelled.
    std::function<QColor(QWidget* parent, const QString& title, const QColor& initial)> color;
};

// Members left empty keep the toolkit's dialogs.
void install(const Askers& askers);

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons);
// The same with texts of the program's own on some of the buttons (an
// installed question asker answers it too: tests answer by button); Cancel,
// when offered, is the default.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons,
                                     const std::vector<std::pair<QMessageBox::StandardButton, QString>>& labels);
QMessageBox::StandardButton questionWithDontShowAgain(QWidget* parent, const QString& title, const QString& text,
                                                      QMessageBox::StandardButtons buttons, bool* dontShowAgain);
QString text(QWidget* parent, const QString& title, const QString& label, const QString& text);
QColor color(QWidget* parent, const QString& title, const QColor& initial);

} // namespace KitPrompts
