#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

class QDialog;
class QLayout;

// Gives a dialog a minimum size proportional to the available area of its
// screen; a fraction of 0 or less leaves that dimension alone.
void setMinimumSizeByScreen(QDialog* dialog, double widthFraction, double heightFraction);

// Removes every item of a layout, nested layouts included; with deleteWidgets
// the widgets are deleted at the next event-loop turn.
void clearLayout(QLayout* layout, bool deleteWidgets);

// A tool tip that shows the text as it stands. Tool tips guess rich text from
// the text itself, so text from outside that could pass for markup (and so
// make the toolkit fetch an image path) is handed over converted.
QString plainToolTip(const QString& text);

// The absolute paths of the dropped urls that are existing local files (and
// folders, when asked for).
QStringList localFilesFromUrls(const QList<QUrl>& urls, bool includeDirectories);
