// The face of the view in its window: the tab's title and icon, the name of
// an untitled document, the tool tip, the file property panel and the
// context menu.
#include "editor/EditorView.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "text/layout/VisibleText.h"
#include "widgets/PopupWidget.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace {

int untitledCounter = 1;

// Mode 644 gives "rw- r-- r--". The first group takes the User flags, which in Qt speak of the
// current user, not of the file's owner.
QString permissionsText(const QFileInfo& info)
{
    const QFile::Permissions p = info.permissions();
    auto group = [p](QFile::Permission r, QFile::Permission w, QFile::Permission x) {
        return QStringLiteral("%1%2%3")
            .arg(p & r ? QLatin1Char('r') : QLatin1Char('-'))
            .arg(p & w ? QLatin1Char('w') : QLatin1Char('-'))
            .arg(p & x ? QLatin1Char('x') : QLatin1Char('-'));
    };
    return QStringList{group(QFile::ReadUser, QFile::WriteUser, QFile::ExeUser),
                       group(QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup),
                       group(QFile::ReadOther, QFile::WriteOther, QFile::ExeOther)}
        .join(QLatin1Char(' '));
}

} // namespace

// Each call uses up a number, so a caller that wants a stable name has to keep the result.
QString EditorView::untitledName()
{
    return QStringLiteral("%1-%2").arg(tr("Untitled")).arg(untitledCounter++);
}

QWidget* popupWidgetOf(QObject* object)
{
    for (QObject* o = object; o; o = o->parent()) {
        if (auto* popup = qobject_cast<PopupWidget*>(o))
            return popup;
    }
    return nullptr;
}

// The tab, the explorer's row and the window's title all show this: a name
// with a right-to-left override would otherwise read backwards there, and in
// the window's title turn the program's name around too.
QString EditorView::title() const
{
    // An untitled document's windowFilePath() is text, not a path: taking the file name of "see
    // docs/readme" would leave just "readme".
    if (!KitView::url().isEmpty())
        return visibleText(QFileInfo(windowFilePath()).fileName());
    return visibleText(windowFilePath());
}

void EditorView::updateWindowFilePath()
{
    const QString path = KitView::url();
    if (!path.isEmpty()) {
        // A document with a url takes its title from there, so a waiting retitle is dropped. The
        // null lets restartTitleTimer() make a new timer if one is needed again.
        delete titleTimer_;
        titleTimer_ = nullptr;
        setWindowFilePath(path);
        if (CGlobalConfig* global = globalConfig())
            setWindowIcon(global->fileIcon(path));
        return;
    }
    // Leading blank lines go first, then what follows the first CR LF pair, then runs of spaces: a
    // blank line, "Shopping   list" and "milk" become "Shopping list". The last trim is for a cut
    // at 32 characters that lands behind a space.
    QString text = subString(0, std::min<qlonglong>(160, length())).trimmed();
    const int pair = text.indexOf(QLatin1String("\r\n"));
    if (pair >= 0)
        text.truncate(pair);
    text = text.simplified().left(32).trimmed();
    if (text.isEmpty()) {
        // The name is kept as a property, so a text emptied again gets its old number back rather
        // than a new one.
        QVariant untitled = property("Untitled");
        if (!untitled.isValid()) {
            untitled = untitledName();
            setProperty("Untitled", untitled);
        }
        text = untitled.toString();
    }
    setWindowFilePath(text);
    setWindowIcon(QIcon());
}

void EditorView::onContainerChanged(int reasons)
{
    if ((reasons & Tovik::ContentChanged) && KitView::url().isEmpty())
        restartTitleTimer();
    TextEdit::onContainerChanged(reasons);
}

// Starting a running timer begins its wait anew: changes at 0, 150 and 300 ms give one retitle at
// 500 ms.
void EditorView::restartTitleTimer()
{
    if (!titleTimer_) {
        titleTimer_ = new QTimer(this);
        titleTimer_->setSingleShot(true);
        titleTimer_->setInterval(200);
        connect(titleTimer_, &QTimer::timeout, this, &EditorView::retitleFromText);
    }
    titleTimer_->start();
}

void EditorView::retitleFromText()
{
    sharedConfigChanged("Url", QString(), QString());
}

QString EditorView::toolTip() const
{
    QString tip = KitView::toolTip();
    // Escaped because a path may hold & or <, which the tool tip would read as markup. One arg
    // call with both values leaves a %1 inside the path alone.
    const QString row = QStringLiteral("<tr><td align=right>%1: </td><td><b>%2</b></td></tr>")
                            .arg(tr("File").toHtmlEscaped(), displayUrl().toHtmlEscaped());
    const QString table = QStringLiteral("<table>");
    // The row goes in as the table's first; a tip without this exact tag stays unchanged.
    const int at = tip.indexOf(table);
    if (at >= 0)
        tip.insert(at + table.size(), row);
    return tip;
}

// Fills the grid's next row and moves row on, so the order of calls is the order on screen. The
// widgets start without a parent; the panel gets them through its layout.
void EditorView::addPropertyRow(QGridLayout* grid, int& row, const QString& label, const QString& value,
                                bool copyable)
{
    auto* name = new QLabel(label);
    name->setEnabled(false);
    grid->addWidget(name, row, 0, Qt::AlignRight);
    auto* text = new QLabel(value);
    // A path with tags in it is shown as written rather than as rich text.
    text->setTextFormat(Qt::PlainText);
    grid->addWidget(text, row, 1, Qt::AlignLeft);
    if (copyable) {
        auto* copy = new QToolButton();
        copy->setAutoRaise(true);
        copy->setIcon(ApplicationTheme::instance()->icon(QStringLiteral("tovik::copy")));
        copy->setText(tr("&Copy"));
        copy->setToolTip(tr("Copy"));
        copy->setProperty("data", value);
        QPointer<QToolButton> guard(copy);
        connect(copy, &QToolButton::clicked, copy, [guard] {
            if (!guard)
                return;
            QApplication::clipboard()->setText(guard->property("data").toString());
            // The button sits inside the popup and its click is still being handled, so the popup
            // is deleted later, not at once.
            if (QWidget* popup = popupWidgetOf(guard))
                popup->deleteLater();
        });
        grid->addWidget(copy, row, 2, Qt::AlignLeft);
    }
    ++row;
}

QWidget* EditorView::createPropertyWidget()
{
    auto* panel = new QWidget;
    auto* grid = new QGridLayout(panel);
    int row = 0;
    const QString path = KitView::url();
    const QFileInfo info(path);
    // For an untitled document or a file that is gone, the disk rows show None, 0 bytes or
    // Unknown, while the buffer rows still describe the text.
    const bool exists = !path.isEmpty() && info.exists();
    const QString none = tr("None");
    const QLocale locale;
    auto time = [&](const QDateTime& when) {
        return exists ? when.toString(Qt::SystemLocaleLongDate) : none;
    };
    addPropertyRow(grid, row, tr("Disk Path:"), exists ? QDir::toNativeSeparators(info.absoluteFilePath()) : none, true);
    addPropertyRow(grid, row, tr("Disk Size:"), locale.toString(exists ? info.size() : 0) + tr(" Bytes"), false);
    addPropertyRow(grid, row, tr("Created Time:"), time(info.birthTime()), true);
    addPropertyRow(grid, row, tr("Modified Time:"), time(info.lastModified()), true);
    addPropertyRow(grid, row, tr("Accessed Time:"), time(info.lastRead()), true);
    const QString owner = exists ? info.owner() : QString();
    addPropertyRow(grid, row, tr("Owner:"), owner.isEmpty() ? tr("Unknown") : owner, false);
    addPropertyRow(grid, row, tr("Permissions:"), exists ? permissionsText(info) : none, false);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    // The line bypasses addPropertyRow(), so it counts its own row.
    grid->addWidget(line, row++, 0, 1, 3);
    addPropertyRow(grid, row, tr("Buffer Lines:"), QString::number(lineCount()), false);
    addPropertyRow(grid, row, tr("Buffer Characters:"), locale.toString(qlonglong(length())) + tr(" Bytes"), false);
    return panel;
}

void EditorView::contextMenuEvent(QContextMenuEvent* event)
{
    if (marginFromPoint(event->pos()) != Tovik::MarginUnknown) {
        execContextMenu(QStringLiteral("View Margin Popup"), event->globalPos());
        return;
    }
    execContextMenu(contextMenuName(event), event->globalPos());
}
