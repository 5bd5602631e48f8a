/*
 * Shows the file browser that belongs to the window's current view, or to the shell pane's
 * terminal when there is no view. followCurrentView() picks the widget to follow and its transfer,
 * and setTransfer() finds or makes the browser for that transfer in a stack. The result,
 * fileView_, is the target of the commands, which do nothing or return an empty value while it is
 * null. Some commands call the browser and others post a request to its transfer. Upload and
 * download open a dialog without blocking and finish in its callback.
 */
#include "panes/FilerPane.h"

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/FileBrowser.h"
#include "panes/PaneServices.h"
#include "panes/ShellPane.h"
#include "panes/TerminalTransfer.h"
#include "panes/TransferRequests.h"
#include "terminal/view/ShellQuote.h"
#include "terminal/view/TerminalView.h"
#include "widgets/FileDialog.h"
#include "widgets/FilterEdit.h"
#include "widgets/TabGroup.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QScreen>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

FilerPane::FilerPane(QWidget* window)
    : KitPane(QStringLiteral("FilerPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

QList<QWidget*> FilerPane::focusChain() const
{
    QList<QWidget*> chain;
    if (FilterEdit* edit = filterEdit())
        chain.append(edit);
    if (stack_)
        chain.append(stack_);
    return chain;
}

void FilerPane::initialize()
{
    setupLayout();
    createToolBar();
    stack_ = new QStackedWidget(this);
    stack_->hide();
    emptyLabel_ = createInfoLabel(this, tr("No filer available"));
    emptyLabel_->show();
    layout()->addWidget(stack_);
    layout()->addWidget(emptyLabel_);
    if (window_) {
        // Queued, so the window has finished its own change by the time currentView() is read.
        connect(window_, &KitWindow::viewRemoved, this, &FilerPane::followCurrentView, Qt::QueuedConnection);
        connect(window_, &KitWindow::viewGotFocus, this, &FilerPane::followCurrentView, Qt::QueuedConnection);
    }
    shellTransfer_ = new TerminalTransfer(this);
    // Queued also because followCurrentView() itself calls follow(); a change reported from inside
    // that call must not re-enter it.
    connect(shellTransfer_, &TerminalTransfer::changed, this, &FilerPane::followCurrentView, Qt::QueuedConnection);
    if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        connect(application, &SuperApplication::optionChanged, this, &FilerPane::onOptionChanged);
    QTimer::singleShot(0, this, &FilerPane::followCurrentView);
}

// Runs on view, focus, shell, show and resize changes, so repeated passes over the same widget
// must be harmless. A hidden pane does no work and catches up in showEvent().
void FilerPane::followCurrentView()
{
    if (!stack_ || !window_ || !::isPaneVisible(this))
        return;
    KitView* current = window_->currentView();
    QWidget* widget = current ? current->widget() : nullptr;
    // The shell terminal counts only while the window has no current view; an open tab of any kind
    // takes precedence.
    TerminalWidget* shell = widget ? nullptr : shellTerminal();
    if (shell) {
        shellTransfer_->follow(shell);
        widget = shell;
    }
    if (!widget) {
        followedView_ = nullptr;
        // Clears the shown browser but leaves the pages in the stack, as setTransfer() removes
        // pages only when it is given a transfer. A tab that comes back finds its browser and
        // folder again.
        setTransfer(nullptr);
        return;
    }
    if (widget != followedView_) {
        // Drops the old widget's connections to this pane, so a transfer created later for a
        // terminal no longer followed cannot switch the browser.
        if (followedView_)
            followedView_->disconnect(this);
        followedView_ = widget;
        QObject* transfer = nullptr;
        if (auto* terminal = qobject_cast<TerminalView*>(widget)) {
            // This may still be null. The connection to transferCreated is made before
            // requestTransfer() below, so a transfer created in answer reaches setTransfer().
            transfer = terminal->transfer();
            connect(terminal, &TerminalView::transferCreated, this, &FilerPane::setTransfer);
        }
        setTransfer(transfer);
    }
    // widget is not null here, so this holds only when the shell terminal was chosen. Its transfer
    // comes from shellTransfer_ and is read on each pass, because it can change while the terminal
    // stays the same.
    if (widget == shell)
        setTransfer(shellTransfer_->transfer());
    if (auto* terminal = qobject_cast<TerminalView*>(followedView_.data()))
        terminal->requestTransfer();
}

// Also connects the shell pane's tab changes to followCurrentView(). It is called again and again,
// and UniqueConnection keeps that to a single connection.
TerminalWidget* FilerPane::shellTerminal()
{
    auto* shells = window_ ? qobject_cast<ShellPane*>(window_->findPane(QStringLiteral("ShellPane"))) : nullptr;
    if (!shells || !shells->tabs())
        return nullptr;
    // Another shell tab in front is followed in its turn.
    connect(shells->tabs(), &TabGroup::tabChanged, this, &FilerPane::followCurrentView, Qt::UniqueConnection);
    return shells->currentTerminal();
}

// Makes the transfer's browser current, creating it if the stack has none. Null, or a missing
// browser factory, leaves no browser and shows the label instead.
void FilerPane::setTransfer(QObject* transfer)
{
    if (!stack_)
        return;
    FileBrowser* old = fileView_;
    fileView_ = nullptr;
    if (transfer) {
        // Counts down because removing a page shifts the indexes after it: with 3 pages, dropping
        // page 1 moves page 2 to 1, which was already checked, and page 0 stays put. The same walk
        // finds the matching browser and clears out pages whose transfer is gone.
        for (int i = stack_->count(); i-- > 0;) {
            auto* browser = qobject_cast<FileBrowser*>(stack_->widget(i));
            if (browser && browser->transfer() == transfer) {
                stack_->setCurrentWidget(browser);
                fileView_ = browser;
            } else if (!browser || !browser->transfer()) {
                QWidget* dead = stack_->widget(i);
                stack_->removeWidget(dead);
                dead->deleteLater();
            }
        }
        const auto& make = PaneServices::services().fileBrowser;
        if (!fileView_ && make) {
            FileBrowser* browser = make(stack_);
            browser->setObjectName(QStringLiteral("FileView"));
            browser->setAcceptDrops(true);
            browser->setTransfer(transfer);
            stack_->addWidget(browser);
            stack_->setCurrentWidget(browser);
            // The sort order is kept in the pane, not per browser: sorting by column 2 in one tab
            // is applied to the next browser shown. While sortColumn_ has its starting value of 7,
            // a browser keeps its own order.
            connect(browser, &FileBrowser::sortIndicatorChanged, this, [this](int column, Qt::SortOrder order) {
                sortColumn_ = column;
                sortOrder_ = order;
            });
            // Queued, so the pane reacts from its event loop and not from inside the transfer's
            // destructor.
            connect(transfer, &QObject::destroyed, this, &FilerPane::followCurrentView, Qt::QueuedConnection);
            fileView_ = browser;
        }
    }
    if (fileView_ != old) {
        // There is one filter box for all the browsers, so the old one must let go of it before
        // the new one is bound. The old browser still exists here even if its page was just
        // dropped, since deleteLater() waits for the event loop.
        if (old)
            old->setFilterEdit(nullptr);
        if (fileView_) {
            if (sortColumn_ != 7)
                fileView_->setSortIndicator(sortColumn_, sortOrder_);
            fileView_->setFilterEdit(filterEdit());
        }
    }
    emptyLabel_->setVisible(!fileView_);
    stack_->setVisible(fileView_ != nullptr);
}

QString FilerPane::shellWords(const QStringList& entries)
{
    // The names come from the host: quoted, $(...) and ; are only characters,
    // and a line break, which would end the command line, is refused.
    if (!ShellQuote::untypable(entries).isEmpty())
        return QString();
    QStringList words;
    for (const QString& entry : entries)
        words.append(ShellQuote::quote(entry));
    return words.join(QLatin1Char(' '));
}

// Types into the terminal being followed, the one whose files are on show. Does nothing when the
// followed widget is not a terminal.
void FilerPane::writeToTerminal(const QStringList& entries)
{
    auto* terminal = qobject_cast<TerminalWidget*>(followedView_.data());
    if (!terminal || entries.isEmpty())
        return;
    const QString text = shellWords(entries);
    // entries is not empty here, so an empty text means a name was refused, and the user is told
    // why nothing appeared.
    if (text.isEmpty()) {
        if (window_)
            window_->showStatusMessage(this, tr("Names with control characters cannot be typed into a terminal"),
                                       Tovik::WarningMessage, 0, 5000);
        return;
    }
    // The text holds no line break, so it waits on the command line for the user to complete; the
    // focus moves there for that.
    terminal->write(text, Tovik::UserWriteReason);
    terminal->setFocus();
}

void FilerPane::copyNamesToTerminal()
{
    if (fileView_)
        writeToTerminal(fileView_->selectedNames());
}

void FilerPane::copyPathsToTerminal()
{
    if (fileView_)
        writeToTerminal(fileView_->selectedPaths());
}

// One name per line, unquoted, unlike the text typed into a terminal. With nothing selected the
// clipboard keeps its content and the result is empty.
QString FilerPane::copyNames()
{
    const QString text = fileView_ ? fileView_->selectedNames().join(QLatin1Char('\n')) : QString();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    return text;
}

QString FilerPane::copyPaths()
{
    const QString text = fileView_ ? fileView_->selectedPaths().join(QLatin1Char('\n')) : QString();
    if (!text.isEmpty())
        QApplication::clipboard()->setText(text);
    return text;
}

bool FilerPane::canGoBackward() const
{
    return fileView_ && fileView_->canGoBackward();
}

bool FilerPane::canGoForward() const
{
    return fileView_ && fileView_->canGoForward();
}

void FilerPane::goBackward()
{
    if (fileView_)
        fileView_->goBackward();
}

void FilerPane::goForward()
{
    if (fileView_)
        fileView_->goForward();
}

void FilerPane::cd(const QString& dirPath, bool addRecent)
{
    if (fileView_)
        fileView_->cd(dirPath, addRecent);
}

// Goes to the transfer's queue, not through the browser, so the folder has not necessarily changed
// when this returns.
void FilerPane::cdUp()
{
    if (fileView_)
        TransferRequests::post(fileView_->transfer(), TransferRequests::ParentFolder);
}

void FilerPane::refresh()
{
    if (fileView_)
        TransferRequests::post(fileView_->transfer(), TransferRequests::Refresh);
}

void FilerPane::enableHighSpeedMode(bool enable)
{
    // The browser sends the request itself when its flag changes.
    if (fileView_ && fileView_->transfer())
        fileView_->setHighSpeed(enable);
}

bool FilerPane::highSpeedMode() const
{
    return fileView_ && fileView_->highSpeed();
}

// Also chooses the wording of the dialogs: copy for a local file system, download or upload for a
// remote one. False when there is no browser.
bool FilerPane::localSystemMode() const
{
    return fileView_ && TransferRequests::isLocal(fileView_->transfer());
}

void FilerPane::gotoAddressBar()
{
    if (FilterEdit* edit = filterEdit())
        edit->setFocus();
}

bool FilerPane::hasSelection() const
{
    return fileView_ && fileView_->hasSelection();
}

// The transfer is checked first so that the user is not asked for a name that could not be posted.
// The same goes for mkFile() and mkLink(), which differ only in the code: 10 and 11.
void FilerPane::mkDir()
{
    if (fileView_ && fileView_->transfer())
        fileView_->createEntry(9);
}

void FilerPane::mkFile()
{
    if (fileView_ && fileView_->transfer())
        fileView_->createEntry(10);
}

void FilerPane::mkLink()
{
    if (fileView_ && fileView_->transfer())
        fileView_->createEntry(11);
}

void FilerPane::moveTo()
{
    if (fileView_)
        fileView_->moveSelection();
}

// An empty selection is ignored. Passing false keeps this apart from opening with the default
// editor, which has its own command.
void FilerPane::open()
{
    if (fileView_ && fileView_->hasSelection())
        fileView_->openSelected(false);
}

void FilerPane::openWithDefaultEditor()
{
    if (fileView_)
        fileView_->openWithDefaultEditor();
}

void FilerPane::property()
{
    if (fileView_)
        fileView_->showProperties();
}

QStringList FilerPane::recentPaths() const
{
    return fileView_ ? fileView_->recentPaths() : QStringList();
}

void FilerPane::remove()
{
    if (fileView_)
        fileView_->removeSelection();
}

void FilerPane::rename()
{
    if (fileView_)
        fileView_->renameCurrent();
}

// The folder the browser is showing. An upload takes its destination from the transfer's
// rootPath() instead.
QString FilerPane::rootPath() const
{
    return fileView_ ? fileView_->currentPath() : QString();
}

void FilerPane::setDefaultEditor()
{
    if (fileView_)
        fileView_->setDefaultEditor();
}

// Repainting is off for 250 ms so the list does not flicker while it is refilled. The timer is
// fixed and does not wait for the transfer. It holds the same browser weakly, so that one is
// released even if another is on show by then, and a deleted one is skipped.
void FilerPane::setHiddenItemsVisible(bool visible)
{
    if (!fileView_ || !fileView_->transfer())
        return;
    fileView_->setUpdatesEnabled(false);
    fileView_->requestHiddenItemsVisible(visible);
    QPointer<FileBrowser> view = fileView_;
    QTimer::singleShot(250, this, [view] {
        if (view)
            view->setUpdatesEnabled(true);
    });
}

void FilerPane::download()
{
    if (!fileView_)
        return;
    CGlobalConfig* config = CGlobalConfig::instance();
    QString start = config ? config->value("filer.lastDownloadFolder").toString() : QString();
    // The remembered folder may have been deleted or unmounted since, so it is used only if it is
    // still a directory.
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    auto* dialog = new FileDialog(QFileDialog::Directory, this);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setWindowTitle(localSystemMode() ? tr("Select copy folder") : tr("Select download folder"));
    dialog->setDirectory(start);
    // Upload and download share one remembered geometry, kept for this run. The first dialog takes
    // half the free screen in each direction: 1920 by 1040 gives 960 by 520.
    if (!dialogGeometry_.isEmpty())
        dialog->restoreGeometry(dialogGeometry_);
    else if (QScreen* screen = this->screen())
        dialog->resize(screen->availableGeometry().size() / 2);
    // open() returns at once, so the result arrives here later. The geometry is saved on cancel
    // too.
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialogGeometry_ = dialog->saveGeometry();
        if (result == QDialog::Accepted)
            finishDownload(dialog->selectedFiles());
    });
    dialog->open();
}

// Checks fileView_ again because the user may have switched tabs while the dialog was open; the
// selection sent is that of the browser on show now. Only the first chosen folder is used.
void FilerPane::finishDownload(const QStringList& chosen)
{
    if (chosen.isEmpty() || !fileView_)
        return;
    if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        application->setOption("filer.lastDownloadFolder", chosen.first());
    fileView_->transferSelectionTo(chosen.first());
}

// Works like download(), with its own remembered folder and the home folder as fallback, but
// without ShowDirsOnly.
void FilerPane::upload()
{
    if (!fileView_)
        return;
    CGlobalConfig* config = CGlobalConfig::instance();
    QString start = config ? config->value("filer.lastUploadFolder").toString() : QString();
    if (start.isEmpty() || !QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    auto* dialog = new FileDialog(QFileDialog::Directory, this);
    dialog->setWindowTitle(localSystemMode() ? tr("Select copy items") : tr("Select upload items"));
    dialog->setDirectory(start);
    if (!dialogGeometry_.isEmpty())
        dialog->restoreGeometry(dialogGeometry_);
    else if (QScreen* screen = this->screen())
        dialog->resize(screen->availableGeometry().size() / 2);
    connect(dialog, &QDialog::finished, this, [this, dialog](int result) {
        dialogGeometry_ = dialog->saveGeometry();
        if (result == QDialog::Accepted)
            finishUpload(dialog->selectedFiles());
    });
    dialog->open();
}

void FilerPane::finishUpload(const QStringList& chosen)
{
    if (chosen.isEmpty() || !fileView_)
        return;
    // Remembers the folder that holds the first item, not the item: /home/u/docs/a.txt stores
    // /home/u/docs. This happens before the transfer is checked, so the choice is kept even if
    // nothing can be sent.
    if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        application->setOption("filer.lastUploadFolder", QFileInfo(chosen.first()).absolutePath());
    QObject* transfer = fileView_->transfer();
    if (!transfer)
        return;
    const QString destination = TransferRequests::rootPath(transfer);
    QStringList sources = chosen;
    // Edits sources in place and may empty it, in which case no request is posted.
    fileView_->removeNestedSources(sources, destination);
    if (!sources.isEmpty())
        TransferRequests::post(transfer, TransferRequests::Upload, sources, destination);
}

void FilerPane::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    // An invalid value is ignored, because toBool() would turn it into false and hide the items.
    if (value.isValid() && name == "filer.hiddenItemsVisible")
        setHiddenItemsVisible(value.toBool());
}

// Hands the focus on to the current browser, so its keys work as soon as the pane is focused.
void FilerPane::focusInEvent(QFocusEvent* event)
{
    if (stack_ && stack_->currentWidget())
        stack_->currentWidget()->setFocus(Qt::ActiveWindowFocusReason);
    KitPane::focusInEvent(event);
}

void FilerPane::showEvent(QShowEvent* event)
{
    KitPane::showEvent(event);
    followCurrentView();
}

// A pass that the visibility test stopped gets another chance when the pane's size changes.
void FilerPane::resizeEvent(QResizeEvent* event)
{
    KitPane::resizeEvent(event);
    followCurrentView();
}
