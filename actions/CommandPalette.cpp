/*
 * Builds the palette's widgets, places it over its kit window and manages its life from opening to
 * closing. Typed text reaches onTextChanged() instead of the list's own filter slot, and the list
 * that results is shown through showModel(). Lists that can be returned to are recorded as pages
 * that hold the model, provider, mode and filter state. An application-wide event filter is active
 * from showEvent() to closeEvent(). Focus is handed back in two stages: at once in closeEvent(),
 * and once more from the event loop after the destructor.
 */
#include "actions/CommandPalette.h"

#include "actions/CommandListModel.h"
#include "app/ApplicationTheme.h"
#include "app/Palette.h"
#include "app/SuperApplication.h"
#include "kit/KitGroup.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "text/widgets/TextView.h"
#include "widgets/LineEdit.h"
#include "widgets/ListView.h"
#include "widgets/SideButton.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Where the focus goes once the palette is gone: it stays where it is when
// that widget takes input; else back to the widget that had it before, or to
// the current view of the window.
void restoreFocusAfterPalette(const QPointer<QWidget>& opening)
{
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->testAttribute(Qt::WA_InputMethodEnabled))
        return;
    QWidget* active = QApplication::activeWindow();
    SuperApplication* app = superApp();
    // With no active window the first window of the application stands in, so focus still has a
    // place to go.
    if (!active && app && !app->windows().isEmpty())
        active = app->windows().first();
    auto* window = qobject_cast<MainWindow*>(active ? mainWindowOf(active) : nullptr);
    if (!window)
        return;
    // The earlier widget gets the focus only if it still exists, still belongs to this window,
    // takes text input and can be seen; otherwise the window's own refresh is left to settle it.
    if (opening && window->isAncestorOf(opening) && opening->testAttribute(Qt::WA_InputMethodEnabled) &&
        opening->isVisibleTo(window)) {
        opening->setFocus(Qt::OtherFocusReason);
        return;
    }
    window->scheduleKitRefresh();
}

} // namespace

// The focus widget is noted in the initializer list because createWidgets() moves the focus to the
// filter box; read any later, it would name the palette's own edit.
CommandPalette::CommandPalette(QWidget* parent)
    : KitCommandPalette(parent)
    , openingFocus_(QApplication::focusWidget())
{
    setObjectName(QStringLiteral("CommandPalette"));
    // Closing also deletes the palette, which is why code that runs actions or scripts from here
    // watches it through a QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setAutoFillBackground(true);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Sunken);
    createWidgets();
    placePopup();
    connectSignals();
    // The kit window's resize events are needed to keep the popup in place.
    if (qobject_cast<KitWindow*>(parent))
        parent->installEventFilter(this);
}

CommandPalette::~CommandPalette()
{
    // The lambda runs when this object is gone, so it takes its own copy of the guarded pointer
    // and uses the application as its context.
    const QPointer<QWidget> opening = openingFocus_;
    QTimer::singleShot(0, qApp, [opening] { restoreFocusAfterPalette(opening); });
}

const QMap<QString, QString>& CommandPalette::helpEntries()
{
    static const QMap<QString, QString> entries = {
        {QStringLiteral(">"), tr("Show and Run Actions")},
        {QStringLiteral("?"), tr("Type '?' to get help on the actions you can type here")},
        {QStringLiteral("@"), tr("Go to Symbol in Current View")},
        {QStringLiteral("t"), tr("Show All Opened and Recent Terminals")},
    };
    return entries;
}

bool CommandPalette::matchesTrigger(const QString& text, const QString& trigger)
{
    // A trigger that ends in a letter or digit must be followed by a space: "t" becomes "t ", so
    // "t log" matches and "test" does not. ">" stays as it is, so ">open" matches. An empty
    // trigger matches every text.
    QString extended = trigger;
    if (!extended.isEmpty() && extended.back().isLetterOrNumber())
        extended += QLatin1Char(' ');
    return text.startsWith(extended);
}

MainWindow* CommandPalette::mainWindow() const
{
    return qobject_cast<MainWindow*>(mainWindowOf(const_cast<CommandPalette*>(this)));
}

KitWindow* CommandPalette::kitWindow() const
{
    return qobject_cast<KitWindow*>(parentWidget());
}

void CommandPalette::createWidgets()
{
    edit_ = new LineEdit(this);
    edit_->setObjectName(QStringLiteral("FilterEdit"));
    countLabel_ = new QLabel(this);
    countLabel_->setObjectName(QStringLiteral("CountLabel"));
    backButton_ = new SideButton(this);
    backButton_->setObjectName(QStringLiteral("BackwardButton"));
    if (ApplicationTheme* theme = ApplicationTheme::instance())
        backButton_->setIcon(theme->icon(QStringLiteral("tovik::navigateBackward")));
    const QKeySequence back(QKeySequence::Back);
    backButton_->setToolTip(tr("Backward") + QStringLiteral(" (%1)").arg(back.toString(QKeySequence::NativeText)));
    backButton_->hide();
    backShortcut_ = new QShortcut(back, this);
    backShortcut_->setContext(Qt::WidgetWithChildrenShortcut);
    edit_->addWidget(backButton_, true);
    edit_->addSeparator(true);
    edit_->addWidget(countLabel_, true);

    list_ = new ListView(this, true);
    list_->setAltShortcuts(true);
    list_->setFilterEdit(edit_, false);
    list_->setMatchMode();

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(edit_);
    layout->addWidget(list_);
    edit_->setFocus();
}

void CommandPalette::connectSignals()
{
    const auto queued = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    // A null widget means that no widget of the application has the focus, for example after a
    // switch to another program; the palette stays open then. A menu bar taking the focus does not
    // close it either.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && !isAncestorOf(now) && now != this && !qobject_cast<QMenuBar*>(now))
            close();
    }, Qt::QueuedConnection);
    connect(backButton_, &QAbstractButton::clicked, this, &CommandPalette::goBack, queued);
    connect(backShortcut_, &QShortcut::activated, backButton_, &QAbstractButton::click);
    connectTextHandler(true);
    connect(list_, &ListView::filterFinished, this, [this](int rows) {
        countLabel_->setText(QString::number(rows));
        backButton_->setVisible(pages_.size() > 1);
    }, queued);
    connect(list_, &QAbstractItemView::activated, this, &CommandPalette::commit, queued);
    // A new model brings a new selection model, so the connection to currentChanged has to be made
    // again after each change of model.
    connect(list_, &ListView::modelChanged, this, [this] {
        connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &CommandPalette::onCurrentChanged, Qt::UniqueConnection);
    });
    if (list_->selectionModel())
        connect(list_->selectionModel(), &QItemSelectionModel::currentChanged, this,
                &CommandPalette::onCurrentChanged, queued);
    if (openingFocus_)
        connect(openingFocus_, &QObject::destroyed, this, [this] { openingFocus_ = nullptr; });
}

void CommandPalette::connectTextHandler(bool on)
{
    // The list must not filter by the raw text, since its beginning may be a trigger;
    // onTextChanged() sorts that out first. With the handler off, neither slot hears an edit, so
    // the text can be set without choosing a mode.
    disconnect(edit_, &QLineEdit::textChanged, list_, &ListView::updateFilterString);
    if (on)
        connect(edit_, &QLineEdit::textChanged, this, &CommandPalette::onTextChanged, Qt::UniqueConnection);
    else
        disconnect(edit_, &QLineEdit::textChanged, this, &CommandPalette::onTextChanged);
}

void CommandPalette::placePopup()
{
    KitWindow* kit = kitWindow();
    if (!kit)
        return;
    // The width is the smaller of the kit window's contents and 44 % of the available screen. On a
    // screen 1920 wide that is 845, so a kit window 1200 wide gets a palette of 845 at x = (1200 -
    // 845) / 2 = 177.
    QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
    const QSize available = where ? where->availableGeometry().size() * 0.44 : QSize(800, 600);
    const QSize bounded = kit->contentsRect().size().boundedTo(available);
    const int width = bounded.width();
    const int x = (kit->width() - width) / 2;
    // Ends as the top of the highest central widget among the groups, in kit window coordinates;
    // it stays 0, the upper edge, when no group has one.
    int y = 0;
    for (KitGroup* group : kit->groupList()) {
        QWidget* centre = group->centralWidget();
        if (!centre)
            continue;
        const int top = centre->mapTo(kit, QPoint(0, 0)).y();
        if (y == 0 || top < y)
            y = top;
    }
    // adjustSize() is called for the height; the width it picks is replaced by the one worked out
    // above.
    adjustSize();
    resize(width, height());
    move(x, y);
}

bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placePopup();
    // The window's key map hears key presses before the widgets do, and binds
    // Alt with a digit itself: while the palette is open those keys pick the
    // rows that show them.
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Alt has to be the only modifier and the digit 1 to 9. A key the list does not take goes
        // on along the normal path.
        if (key->modifiers() == Qt::AltModifier && key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9
            && list_->eventFilter(edit_, event))
            return true;
    }
    return KitCommandPalette::eventFilter(watched, event);
}

void CommandPalette::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    KitCommandPalette::keyPressEvent(event);
}

void CommandPalette::showEvent(QShowEvent* event)
{
    // Installed last, so it is asked first (see eventFilter).
    qApp->installEventFilter(this);
    KitCommandPalette::showEvent(event);
    raise();
    edit_->setFocus(Qt::PopupFocusReason);
}

void CommandPalette::setFilterText(const QString& rawText)
{
    // The old pages go first, so that stepping back cannot lead to a list from before this call.
    dropPages();
    defaultMode_ = HelpMode;
    QString text = rawText;
    if (!text.isEmpty() && text.back().isLetterOrNumber())
        text += QLatin1Char(' ');
    // QLineEdit emits no textChanged when the text stays the same, so the handler is called
    // directly; otherwise the mode would not be chosen again.
    if (edit_->text() == text)
        onTextChanged(text);
    else
        edit_->setText(text);
}

void CommandPalette::showModel(CommandListModel* model, bool clearText, bool ranking)
{
    // The refresh comes last because it has to work on the new model with the new ranking and
    // filter settings. Without a provider the edit always filters; a provider decides through its
    // filterable flag.
    list_->setItemModel(model, false);
    list_->setRankResults(ranking);
    list_->setFilterFromEdit(provider_ ? provider_->filterable : true);
    list_->refreshFilter(clearText);
}

void CommandPalette::pushPage(CommandListModel* model)
{
    // Records the state at the moment of the push, so callers push before showModel(), which may
    // clear the text.
    Page page;
    page.prefix = list_->filterPrefix();
    page.filterText = edit_->text();
    page.model = model;
    page.provider = provider_;
    page.mode = mode_;
    pages_.append(page);
}

void CommandPalette::dropPages()
{
    // The list may still be showing one of these models, so they are deleted from the event loop
    // and not on the spot. A model that is already gone leaves a null pointer and is skipped.
    for (const Page& page : pages_) {
        if (page.model)
            page.model->deleteLater();
    }
    pages_.clear();
}

void CommandPalette::closeAfterCommit()
{
    // Set before close(), because closeEvent() reads it to tell a commit from a cancel.
    committed_ = true;
    close();
}

void CommandPalette::closeEvent(QCloseEvent* event)
{
    MainWindow* window = mainWindow();
    // Moving through the symbols scrolls the text along (see onCurrentChanged). When nothing was
    // committed, the view goes back to its caret, which undoes that preview.
    if (mode_ == SymbolsMode && !committed_ && window) {
        if (TextView* view = window->activeText())
            view->gotoPosition(view->caretPosition());
    }
    // The provider is told while it is still set. Clearing it and the mode afterwards keeps a
    // second close event from sending leaveEvent again.
    if (mode_ == ProviderMode && provider_) {
        sendEvent(QStringLiteral("leaveEvent"), currentRow());
        provider_.reset();
        mode_ = NoMode;
    }
    // Undoes the installation in showEvent(), so that a closed palette no longer sees the
    // application's events.
    qApp->removeEventFilter(this);
    // The focus goes back now, not once the palette is deleted: keys typed
    // right after Esc belong to the text the palette was opened from. Focus
    // that has already gone elsewhere stays there.
    QWidget* focus = QApplication::focusWidget();
    const bool focusHere = focus && (focus == this || isAncestorOf(focus));
    if (focusHere && openingFocus_ && window && window->isAncestorOf(openingFocus_)
        && openingFocus_->testAttribute(Qt::WA_InputMethodEnabled) && openingFocus_->isVisibleTo(window))
        openingFocus_->setFocus(Qt::OtherFocusReason);
    KitCommandPalette::closeEvent(event);
}
