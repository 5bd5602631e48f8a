/*
 * Small helpers for dialogs, layouts, dropped files and tool tips that keep no state between
 * calls.
 */
#include "app/WidgetUtils.h"

#include <QDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QTextDocument>
#include <QWidget>

#include <memory>

void setMinimumSizeByScreen(QDialog* dialog, double widthFraction, double heightFraction)
{
    QScreen* screen = dialog->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // Without any screen the empty rectangle has width and height 0, so the minimum becomes 0.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    if (widthFraction > 0)
        dialog->setMinimumWidth(int(widthFraction * available.width()));
    if (heightFraction > 0)
        dialog->setMinimumHeight(int(heightFraction * available.height()));
    dialog->setSizeGripEnabled(true);
}

void clearLayout(QLayout* layout, bool deleteWidgets)
{
    for (;;) {
        // A child layout is its own item, so releasing the item deletes the layout.
        const std::unique_ptr<QLayoutItem> item(layout->takeAt(0));
        if (!item)
            break;
        // Deferred deletion lets a widget whose own signal led here finish its handler first.
        if (QWidget* widget = item->widget(); widget && deleteWidgets)
            widget->deleteLater();
        // The nested layout has to be emptied before the item goes out of scope, because that
        // deletes it.
        if (QLayout* child = item->layout())
            clearLayout(child, deleteWidgets);
    }
}

QStringList localFilesFromUrls(const QList<QUrl>& urls, bool includeDirectories)
{
    QStringList paths;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        const QFileInfo info(url.toLocalFile());
        // QFileInfo follows symbolic links, so a link counts as what it points to, and a broken
        // one is dropped.
        if (info.isFile() || (includeDirectories && info.isDir()))
            paths.append(info.absoluteFilePath());
    }
    return paths;
}

QString plainToolTip(const QString& text)
{
    // Conversion escapes the markup, so "<b>" shows as those three characters; other text passes
    // unchanged.
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal) : text;
}
