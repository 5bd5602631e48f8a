/*
 * Builds a kit window lazily: the constructor only sets flags, and showing the window runs
 * initialize. That makes the menu bar, the status bar and a tree of nested splitters, then fills
 * the tree from the saved record or, when there is none, with a default group. The splitter
 * members stay null until then, so code that may run earlier has to check them. Several of the
 * other functions are plain defaults for subclasses to override.
 */
#include "kit/KitWindow.h"

#include "app/ApplicationTheme.h"
#include "app/SuperApplication.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitHooks.h"
#include "kit/KitMenuBuilder.h"
#include "kit/KitPane.h"
#include "kit/KitView.h"
#include "kit/MainWindow.h"
#include "kit/ToolProcess.h"
#include "widgets/Splitter.h"
#include "widgets/StatusBar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QToolButton>

KitWindow::KitWindow(QWidget* parent)
    : AbstractKitWindow(parent)
{
    // A main window is a window of its own unless told otherwise.
    setWindowFlags(Qt::Widget);
    setAcceptDrops(true);
}

KitWindow::~KitWindow()
{
    // A runner ended with the window must not report to a window half gone.
    for (const QPointer<ToolProcess>& runner : toolRunners_) {
        // The pointer turns null by itself when a runner is destroyed elsewhere, so the list may
        // hold dead entries.
        if (runner)
            runner->disconnect(this);
    }
}

QString KitWindow::name() const
{
    // Turns "TerminalWindow" into "Terminal"; every occurrence of "Window" goes, and a name
    // without it is returned whole.
    QString kind = objectName();
    return kind.remove(QStringLiteral("Window"));
}

void KitWindow::initialize()
{
    // Both setVisible and showEvent come here, often for the same show, so the second call has to
    // stop at once.
    if (!pendingInitialization_)
        return;
    QMenuBar* menuBar = KitMenuBuilder::createMenuBar(kitConfig(), "Kit", this);
    menuBar->setCornerWidget(createCornerWidget(), Qt::TopRightCorner);
    setMenuBar(menuBar);
    statusBar_ = KitMenuBuilder::createStatusBar(kitConfig(), this);
    setStatusBar(statusBar_);
    createLayout();
    onLayoutCreated();

    // Connected before the restore, so that signals sent while views are rebuilt already reach
    // these slots.
    connect(this, &KitWindow::viewRemoved, this, &KitWindow::onViewRemoved);
    connect(qApp, &QApplication::focusChanged, this, &KitWindow::onFocusChanged);
    if (SuperApplication* app = superApp())
        connect(app, &SuperApplication::optionChanged, this, &KitWindow::onOptionChanged);
    if (!pendingKeys_.isValid())
        pendingKeys_ = QVariantMap();

    // Cleared before the restore, which refuses to work on a pending window.
    pendingInitialization_ = false;
    // Setting an invalid variant removes the dynamic property, so the record is used once and its
    // bytes are not kept.
    const QByteArray history = property("History").toByteArray();
    setProperty("History", QVariant());
    if (!restoreState(history, false))
        buildDefaultLayout();
    onInitialized();
}

QWidget* KitWindow::createCornerWidget()
{
    auto* corner = new QWidget(this);
    corner->setObjectName(QStringLiteral("MenuBarCorner"));
    auto* layout = new QHBoxLayout(corner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QToolButton* focus =
        createCornerButton(corner, QStringLiteral("FocusModeButton"), tr("Focus Mode"), QStringLiteral("tovik::focusModeSmall"));
    focus->setCheckable(true);
    focus->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    focus->installEventFilter(this);
    if (auto* main = qobject_cast<MainWindow*>(mainWindowOf(this))) {
        const bool blocked = focus->blockSignals(true);
        focus->setChecked(main->focusMode());
        focus->blockSignals(blocked);
        connect(focus, &QAbstractButton::toggled, main, &MainWindow::setFocusMode);
        // Follows changes made elsewhere. Without the block, setChecked would emit toggled and
        // call setFocusMode again from inside its own notification. The button is the context
        // object, so the connection ends with it.
        connect(main, &MainWindow::focusModeChanged, focus, [focus](bool on) {
            const bool wasBlocked = focus->blockSignals(true);
            focus->setChecked(on);
            focus->blockSignals(wasBlocked);
        });
    }
    layout->addWidget(focus);

    QToolButton* manage =
        createCornerButton(corner, QStringLiteral("ManageLayoutButton"), tr("Layout"), QStringLiteral("tovik::layoutSmall"));
    if (QMenu* menu = KitMenuBuilder::createMenu(kitConfig(), "Layout", manage)) {
        manage->setPopupMode(QToolButton::InstantPopup);
        manage->setMenu(menu);
    }
    layout->addWidget(manage);
    return corner;
}

QToolButton* KitWindow::createCornerButton(QWidget* parent, const QString& objectName, const QString& text,
                                           const QString& iconName)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(text);
    button->setToolTip(text);
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        button->setIcon(theme->icon(iconName));
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    return button;
}

void KitWindow::createLayout()
{
    // Made without parents: addWidget and setCentralWidget below take ownership of them, ending
    // with the root, which the window owns.
    leftSplitter_ = new QSplitter;
    rightSplitter_ = new QSplitter;
    centreSplitter_ = new QSplitter;
    bottomSplitter_ = new QSplitter;
    middleSplitter_ = new Splitter;
    columnSplitter_ = new Splitter;
    rootSplitter_ = new Splitter;

    centreSplitter_->setChildrenCollapsible(false);
    middleSplitter_->setMainIndex(1);
    for (Splitter* splitter : {middleSplitter_, columnSplitter_, rootSplitter_})
        connect(splitter, &Splitter::showIndexRequested, this, &KitWindow::refillEmptySplitter);
    for (QSplitter* splitter : {static_cast<QSplitter*>(leftSplitter_), static_cast<QSplitter*>(rightSplitter_),
                                static_cast<QSplitter*>(columnSplitter_), static_cast<QSplitter*>(rootSplitter_)})
        splitter->setOrientation(Qt::Vertical);

    // The order fixes the indexes the dock code relies on: left 0, column 1 and right 2 in the
    // middle splitter, and the bottom area 1 in the root.
    columnSplitter_->addWidget(centreSplitter_);
    middleSplitter_->addWidget(leftSplitter_);
    middleSplitter_->addWidget(columnSplitter_);
    middleSplitter_->addWidget(rightSplitter_);
    rootSplitter_->addWidget(middleSplitter_);
    rootSplitter_->addWidget(bottomSplitter_);

    // Sizes act as weights, not pixels: 1000, 4000 and 1000 in a window 1200 wide give about 200,
    // 800 and 200, before handles and minimum sizes.
    middleSplitter_->setSizes({1000, 4000, 1000});
    columnSplitter_->setSizes({4000, 2000});
    rootSplitter_->setSizes({4000, 2000});
    setCentralWidget(rootSplitter_);
}

void KitWindow::openSettings()
{
    if (KitHooks::hooks().settingsDialog)
        KitHooks::hooks().settingsDialog(this);
}

bool KitWindow::acceptUrl(QString&)
{
    return true;
}

QMenu* KitWindow::newTabMenu()
{
    return nullptr;
}

void KitWindow::buildDefaultLayout()
{
    if (KitGroup* group = createKitGroup(this, reuseOpenViews_))
        centreSplitter_->addWidget(group);
}

// Reads nothing, matching saveExtraState, which writes nothing. A subclass that overrides one must
// override the other and read the fields in the order they were written.
bool KitWindow::restoreExtraState(QDataStream&, bool)
{
    return true;
}

void KitWindow::saveExtraState(QDataStream&)
{
}

void KitWindow::setVisible(bool visible)
{
    // A kit put into a hidden window is not shown yet: it is built when it is.
    if (visible && (!parentWidget() || parentWidget()->isVisible()))
        initialize();
    AbstractKitWindow::setVisible(visible);
}

void KitWindow::showEvent(QShowEvent* event)
{
    // A child shown along with its parent gets this event without a call of its setVisible, so the
    // set-up put off there happens here.
    initialize();
    AbstractKitWindow::showEvent(event);
}

void KitWindow::requestSearch(bool forward, const QString& findText)
{
    Q_EMIT doSearch(forward, findText);
}

bool KitWindow::isActiveView(const QWidget* view) const
{
    // The answer is false for a null view, and also while there is no active group or it has no
    // current view.
    KitGroup* group = activeGroup();
    const KitView* current = group ? group->currentView(false) : nullptr;
    return view && current && current->widget() == view;
}

KitWindow* findKitWindow(const QObject* object)
{
    for (QObject* o = const_cast<QObject*>(object); o; o = o->parent()) {
        if (auto* window = qobject_cast<KitWindow*>(o))
            return window;
    }
    return nullptr;
}
