#pragma once

#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <cstdint>

class MessageBar;
class QProgressBar;
class QWidget;

// The message bar above a view's text and the progress bars below it. Bars
// are found again by their id or object name, so a repeated report updates
// one bar. A message's title and text are file paths, server and error texts:
// they are shown as plain text, never as markup. GUI thread only.
namespace TextViewBars {

// The shown text: the title alone, else the title on a line of its own above the text.
QString messageText(const QString& title, const QString& text);
// Hands the bar to the window framework when the view is a document view of
// it, else puts it at the top of the view's own column.
void showMessageBar(QWidget* view, const QString& id, const QString& title, const QString& text, int level,
                    unsigned buttons);
// A bar with the options, at the top of the view's column when it has one.
MessageBar* createMessageBar(QWidget* view, const QVariantMap& options);
// The view's progress bar of that name, made at the bottom of its column on
// first use with the extra widget beside it; null when the view has no column.
QProgressBar* ensureProgressBar(QWidget* view, const QString& name, int64_t value, int64_t maximum,
                                const QString& format, QPointer<QWidget> extra = QPointer<QWidget>());

} // namespace TextViewBars
