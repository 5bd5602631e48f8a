/*
 * Adapts a FileView to the FileBrowser interface the panes work with. The constructor makes the
 * view the one widget in its layout and passes its sort signal on. After that the calls go to the
 * view, which holds the path, history, selection and transfer, so this class keeps no copy that
 * could fall out of step. install() places a factory in the pane services, through which a pane
 * can create this browser while knowing only the FileBrowser type.
 */
#include "filer/FileViewBrowser.h"

#include "filer/FileView.h"
#include "panes/PaneServices.h"
#include "transfer/SuperTransfer.h"

#include <QVBoxLayout>

FileViewBrowser::FileViewBrowser(QWidget* parent)
    : FileBrowser(parent)
    , view_(new FileView(nullptr, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    // Focus given to the browser lands in the view, so a caller need not know the inner widget.
    setFocusProxy(view_);
    connect(view_, &FileView::sortIndicatorChanged, this, &FileBrowser::sortIndicatorChanged);
}

void FileViewBrowser::install()
{
    // Starts from the services in place and changes one entry; a blank Services here would wipe
    // what others had installed.
    PaneServices::Services services = PaneServices::services();
    services.fileBrowser = [](QWidget* parent) -> FileBrowser* { return new FileViewBrowser(parent); };
    PaneServices::install(services);
}

QObject* FileViewBrowser::transfer() const { return view_->transfer(); }

// Anything but a transfer back end leaves the view without one.
void FileViewBrowser::setTransfer(QObject* transfer) { view_->setTransfer(qobject_cast<SuperTransfer*>(transfer)); }

void FileViewBrowser::setFilterEdit(FilterEdit* edit) { view_->setFilterEdit(edit); }
void FileViewBrowser::cd(const QString& path, bool addRecent) { view_->cd(path, addRecent); }
QString FileViewBrowser::currentPath() const { return view_->currentPath(); }
QStringList FileViewBrowser::selectedNames() const { return view_->selectedNames(); }
QStringList FileViewBrowser::selectedPaths() const { return view_->selectedPaths(); }
QStringList FileViewBrowser::recentPaths() const { return view_->recentPaths(); }
bool FileViewBrowser::canGoBackward() const { return view_->canGoBackward(); }
bool FileViewBrowser::canGoForward() const { return view_->canGoForward(); }
void FileViewBrowser::goBackward() { view_->goBackward(); }
void FileViewBrowser::goForward() { view_->goForward(); }
bool FileViewBrowser::hasSelection() const { return view_->hasSelection(); }
bool FileViewBrowser::highSpeed() const { return view_->highSpeedMode(); }
void FileViewBrowser::setHighSpeed(bool on) { view_->setHighSpeedMode(on); }

void FileViewBrowser::openSelected(bool useDefaultEditor)
{
    if (useDefaultEditor)
        view_->openWithDefaultEditor();
    else
        view_->open();
}

void FileViewBrowser::openWithDefaultEditor() { view_->openWithDefaultEditor(); }
// The editor is one application-wide setting, so choosing it here changes it for other views too.
void FileViewBrowser::setDefaultEditor() { FileView::setDefaultEditor(); }
void FileViewBrowser::requestHiddenItemsVisible(bool visible) { view_->setHiddenItemsVisible(visible); }
void FileViewBrowser::removeSelection() { view_->remove(); }
void FileViewBrowser::moveSelection() { view_->moveTo(); }
void FileViewBrowser::showProperties() { view_->property(); }

void FileViewBrowser::createEntry(int code)
{
    // Codes 9, 10 and 11 make a folder, a file and a link; with another code, such as 12, nothing
    // happens.
    switch (code) {
    case 9:
        view_->mkDir();
        break;
    case 10:
        view_->mkFile();
        break;
    case 11:
        view_->mkLink();
        break;
    default:
        break;
    }
}

void FileViewBrowser::renameCurrent() { view_->rename(); }
void FileViewBrowser::transferSelectionTo(const QString& folder) { view_->transferSelectionTo(folder); }

void FileViewBrowser::removeNestedSources(QStringList& sources, const QString& destination)
{
    view_->checkSubfolders(sources, destination);
}

void FileViewBrowser::setSortIndicator(int column, Qt::SortOrder order) { view_->setSortIndicator(column, order); }
