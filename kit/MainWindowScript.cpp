/*
 * Lets scripts and the rest of the program work on a main window: options, actions, timers,
 * variables, script runs, the focus scope and a file dialog. Most calls go on to the active kit,
 * actionEngine_, scriptEngine_ or a KitHooks function, and give an empty value or do nothing where
 * that is absent. evaluate() and variable() make the script engine on first use, while
 * callScript() and the makers of script values take it as it is. isScope() tests patterns against
 * scope(), which is built from the focus widget and kept in scopeCache_.
 */
#include "kit/MainWindow.h"

#include "app/ApplicationTheme.h"
#include "app/CGlobalConfig.h"
#include "app/LockScreen.h"
#include "kit/ActionEngine.h"
#include "kit/KitCommandPalette.h"
#include "kit/KitDock.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitHooks.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/ScriptEngine.h"
#include "kit/SearchPaneAccess.h"
#include "text/widgets/TextView.h"
#include "widgets/Menu.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QJSEngine>
#include <QMenu>
#include <QProcessEnvironment>
#include <QQmlEngine>
#include <QRegExp>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTimer>

namespace {

// One runner serves all main windows. While it is empty, askSaveFileNames() runs the real dialog.
MainWindow::FileDialogRunner& fileDialogRunner()
{
    static MainWindow::FileDialogRunner runner;
    return runner;
}

// The folder of the first file chosen in the last accepted file dialog.
QString& rememberedFolder()
{
    static QString folder;
    return folder;
}

// SearchPaneAccess is not a QObject, so the walk up the parents needs dynamic_cast. A null widget,
// as when nothing has the focus, gives false.
bool inFindBar(const QWidget* widget)
{
    for (; widget; widget = widget->parentWidget()) {
        if (dynamic_cast<const SearchPaneAccess*>(widget))
            return true;
    }
    return false;
}

} // namespace

QVariant MainWindow::activeView()
{
    KitWindow* kit = activeKit();
    return kit ? kitViewToVariant(kit->currentView()) : QVariant();
}

QString MainWindow::applicationDir() const
{
    return QCoreApplication::applicationDirPath();
}

void MainWindow::clearTimer(int timerId)
{
    for (QTimer* timer : findChildren<QTimer*>()) {
        // A stopped QTimer reports the id -1, so without the test for a positive id clearTimer(-1)
        // would delete every idle timer below the window.
        if (timer->timerId() == timerId && timerId > 0) {
            // Stopped at once: a timer due in this turn of the loop must not fire.
            timer->stop();
            timer->deleteLater();
        }
    }
}

QIcon MainWindow::createIcon(const QString& fileName) const
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    return theme ? theme->icon(fileName) : QIcon();
}

Menu* MainWindow::createMenu(QWidget* parent, const QString& title)
{
    auto* menu = new Menu(title, parent ? parent : this);
    connect(menu, &QMenu::aboutToShow, this, &MainWindow::onMenuAboutToShow);
    connect(menu, &QMenu::aboutToHide, this, &MainWindow::onMenuAboutToHide);
    return menu;
}

QStringList MainWindow::encodings(bool detail, bool separator) const
{
    return KitHooks::hooks().encodings ? KitHooks::hooks().encodings(detail, separator) : QStringList();
}

QAction* MainWindow::findAction(const QByteArray& name)
{
    return actionEngine_ ? actionEngine_->findOrCreateAction(name) : nullptr;
}

bool MainWindow::isVisible(const QString& widgetName) const
{
    // The first widget found under that name decides, even if a later one of the same name is
    // shown.
    for (QWidget* widget : findChildren<QWidget*>()) {
        if (widget->objectName() == widgetName)
            return widget->isVisible();
    }
    return false;
}

void MainWindow::lockScreen(bool showOptions)
{
    if (LockScreen::isLocked())
        return;
    lockScreenShowsOptions_ = showOptions;
    LockScreen::lock(this);
}

QVariant MainWindow::option(const QByteArray& name, const QVariant& defaultValue) const
{
    KitWindow* kit = activeKit();
    return kit ? kit->option(name, defaultValue) : QVariant();
}

bool MainWindow::setOption(const QByteArray& name, const QVariant& value)
{
    KitWindow* kit = activeKit();
    return kit && kit->setOption(name, value);
}

bool MainWindow::toggleOption(const QByteArray& name)
{
    // With no active kit option() gives an invalid value, which is not a Bool, so the call ends
    // with false. An option that holds a number or text is left alone too.
    const QVariant value = option(name);
    if (value.type() != QVariant::Bool)
        return false;
    return setOption(name, !value.toBool());
}

// Treats the option as a set: with [1, 2], toggling 2 gives [1] and toggling 3 gives [1, 2, 3]. A
// string list is handed to setOption() as a QVariantList, so both list types are accepted.
bool MainWindow::toggleOption(const QByteArray& name, const QVariant& value)
{
    const QVariant current = option(name);
    if (current.type() != QVariant::List && current.type() != QVariant::StringList)
        return false;
    QVariantList list = current.toList();
    if (list.contains(value))
        list.removeAll(value);
    else
        list.append(value);
    return setOption(name, list);
}

void MainWindow::unsetOption(const QByteArray& name)
{
    if (KitWindow* kit = activeKit())
        kit->setOption(name, QVariant());
}

QVariant MainWindow::runAction(const QByteArray& name, const QJSValue& argument)
{
    if (!actionEngine_)
        return QVariant();
    return actionEngine_->trigger(actionEngine_->findOrCreateAction(name), argument);
}

bool MainWindow::setActiveKit(const QString& name)
{
    KitWindow* kit = findKit(name, true);
    // A kit that findKit() returns but that is not a page of this window's stack is refused.
    if (!kit || kitStack_->indexOf(kit) < 0)
        return false;
    switchToKit(kit);
    return true;
}

// The timer is a child of the window, which is how clearTimer() finds it. Its id is read after
// start(), since an idle timer has none. A callback that is not callable still gets a timer and an
// id, but its timeouts do nothing.
int MainWindow::startScriptTimer(const QJSValue& callback, int milliseconds, bool singleShot)
{
    auto* timer = new QTimer(this);
    QJSValue function = callback;
    connect(timer, &QTimer::timeout, this, [this, function] {
        if (function.isCallable())
            callScript(function, {}, ScriptEngine::Budget::Command, tr("a timer's script"));
    });
    timer->setSingleShot(singleShot);
    timer->start(milliseconds);
    return timer->timerId();
}

int MainWindow::setInterval(const QJSValue& callback, int milliseconds)
{
    return startScriptTimer(callback, milliseconds, false);
}

int MainWindow::setTimeout(const QJSValue& callback, int milliseconds)
{
    return startScriptTimer(callback, milliseconds, true);
}

void MainWindow::showCommandPalette(const QString& trigger)
{
    // A palette closed a moment ago waits for its deletion: shown again, it
    // would vanish as soon as the event loop runs.
    if (commandPalette_ && commandPalette_->isHidden())
        commandPalette_ = nullptr;
    // A palette still on screen is used again: a second call puts the new trigger in its filter
    // instead of making another.
    if (!commandPalette_) {
        KitWindow* kit = activeKit();
        if (!kit || !KitHooks::hooks().commandPalette)
            return;
        commandPalette_ = KitHooks::hooks().commandPalette(kit);
    }
    if (!commandPalette_)
        return;
    commandPalette_->setFilterText(trigger);
    commandPalette_->show();
}

// Looks in the configuration first, then in the process environment. The text of a defined
// variable is run as a script: "1 + 2" gives 3, and text that evaluates to a function gives what
// the function returns. A script error comes back as its message, a string like any other result.
QVariant MainWindow::variable(const QString& name)
{
    CGlobalConfig* config = globalConfig();
    const QVariant definition = config ? config->variable(name) : QVariant();
    if (!definition.isValid()) {
        // A name that is neither defined nor in the environment has no value,
        // so a reference to it stays as written.
        const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        return environment.contains(name) ? QVariant(environment.value(name)) : QVariant();
    }
    const QVariant value = definition.toMap().value(QStringLiteral("value"));
    // Lists and maps are data and are returned without being run.
    if (value.type() == QVariant::List || value.type() == QVariant::Map || !value.canConvert<QString>())
        return value;
    if (!scriptEngine_)
        resetScriptEngine();
    if (!scriptEngine_)
        return QVariant();
    const QString what = tr("the variable \"%1\"").arg(name);
    QJSValue result = scriptEngine_->evaluate(value.toString(), ScriptEngine::Budget::Command, what);
    if (result.isCallable())
        result = scriptEngine_->call(result, {}, ScriptEngine::Budget::Command, what);
    if (result.isError())
        return result.toString();
    return result.toVariant();
}

KitDock* MainWindow::activeDock() const
{
    return activeKit() ? findKitDock(QApplication::focusWidget()) : nullptr;
}

KitGroup* MainWindow::activeGroup() const
{
    KitWindow* kit = activeKit();
    return kit ? kit->activeGroup() : nullptr;
}

// Tries the text with the focus, then the one the find bar searches, then the current view of the
// active kit. The result is null when that view's widget is not a TextView.
TextView* MainWindow::activeText() const
{
    if (TextView* focused = findTextView(QApplication::focusWidget()))
        return focused;
    // With the keys in the find bar (Find Next from it), the text it
    // searches, which need not be a tab. Anywhere else (a tree, a filter
    // box) Paste and Save go to the tab in front, as a person sees it.
    KitWindow* kit = activeKit();
    if (kit && inFindBar(QApplication::focusWidget())) {
        if (TextView* searched = kit->lastFocusedText())
            return searched;
    }
    KitView* view = kit ? kit->currentView() : nullptr;
    return view ? qobject_cast<TextView*>(view->widget()) : nullptr;
}

QJSValue MainWindow::callScriptFunction(QJSValue function, const QJSValueList& arguments)
{
    return function.callWithInstance(QJSValue(QJSValue::UndefinedValue), arguments);
}

QJSValue MainWindow::evaluate(const QString& script)
{
    if (!scriptEngine_)
        resetScriptEngine();
    return scriptEngine_ ? scriptEngine_->evaluate(script) : QJSValue();
}

QJSValue MainWindow::evaluate(const QString& script, ScriptEngine::Budget budget, const QString& what)
{
    if (!scriptEngine_)
        resetScriptEngine();
    return scriptEngine_ ? scriptEngine_->evaluate(script, budget, what) : QJSValue();
}

QJSValue MainWindow::callScript(const QJSValue& function, const QJSValueList& arguments, ScriptEngine::Budget budget,
                                const QString& what)
{
    return scriptEngine_ ? scriptEngine_->call(function, arguments, budget, what)
                         : callScriptFunction(function, arguments);
}

bool MainWindow::scriptStopped() const
{
    return scriptEngine_ && scriptEngine_->lastRunStopped();
}

QJSValue MainWindow::newScriptObject()
{
    return scriptEngine_ ? scriptEngine_->jsEngine()->newObject() : QJSValue();
}

QJSValue MainWindow::newScriptQObject(QObject* object)
{
    if (!scriptEngine_ || !object)
        return QJSValue();
    // Must come before newQObject(): an object without a parent or an explicit owner would pass to
    // the script engine, whose garbage collector could delete it while C++ still uses it.
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
    return scriptEngine_->jsEngine()->newQObject(object);
}

QJSValue MainWindow::toScriptValue(const QVariant& value)
{
    return scriptEngine_ ? scriptEngine_->jsEngine()->toScriptValue(value) : QJSValue();
}

QByteArray MainWindow::actionName(QAction* action) const
{
    return actionEngine_ ? actionEngine_->actionName(action) : QByteArray();
}

QList<QByteArray> MainWindow::actionNames() const
{
    return actionEngine_ ? actionEngine_->actionNames() : QList<QByteArray>();
}

QString MainWindow::scope()
{
    // An empty cache means the scope is not known yet. Class names are tried only when the object
    // names give nothing. With no focus widget both passes stay empty, so the next call tries
    // again.
    if (scopeCache_.isEmpty()) {
        scopeCache_ = computeScope(false);
        if (scopeCache_.isEmpty())
            scopeCache_ = computeScope(true);
    }
    return scopeCache_;
}

// Walks from the focus widget up to its window and puts each name in front, so the result reads
// from the outside in. With classNames, a nameless widget adds its class name without Qt's leading
// Q: QLineEdit gives "LineEdit". Nameless splitters add nothing.
QString MainWindow::computeScope(bool classNames) const
{
    QString result;
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        QString name = widget->objectName();
        if (name.isEmpty() && classNames && !qobject_cast<QSplitter*>(widget)) {
            name = QString::fromLatin1(widget->metaObject()->className());
            if (name.size() > 1 && name.startsWith(QLatin1Char('Q')) && name.at(1).isUpper())
                name.remove(0, 1);
        }
        if (!name.isEmpty())
            result = result.isEmpty() ? name : name + QLatin1Char('.') + result;
        // A floating dock is a window of its own, so the walk goes on from it to its parent.
        if (widget->isWindow() && !qobject_cast<KitDock*>(widget))
            break;
    }
    if (classNames)
        return result;
    static const QRegularExpression windowOrPane(QStringLiteral("Window|Pane"));
    static const QRegularExpression textView(QStringLiteral("Text(View|Edit)"));
    static const QRegularExpression widgetText(QStringLiteral("(Terminal|Editor)Widget"));
    static const QRegularExpression treeView(QStringLiteral("TreeView"));
    static const QRegularExpression anyView(QStringLiteral("\\w+View"));
    // The order matters: anyView comes last because it would reduce "TreeView" or "TextView" to a
    // bare "View". For example, "TerminalWindow.TerminalWidget" becomes "Terminal.TerminalWidget"
    // and then "Terminal.Text".
    result.replace(windowOrPane, QString());
    result.replace(textView, QStringLiteral("Text"));
    result.replace(widgetText, QStringLiteral("Text"));
    result.replace(treeView, QStringLiteral("Tree"));
    result.replace(anyView, QStringLiteral("View"));
    // A path that ends at the view itself gets the name of its content added:
    // "BrowserWindow.BrowserView" is "Browser.View" by now and ends as "Browser.View.Page", while
    // "Editor.View" ends as "Editor.View.Text".
    if (result.endsWith(QLatin1String("View"))) {
        result += QLatin1Char('.');
        if (result.startsWith(QLatin1String("Editor")) || result.startsWith(QLatin1String("Terminal")))
            result += QLatin1String("Text");
        else if (result.startsWith(QLatin1String("Browser")) || result.startsWith(QLatin1String("Commander")))
            result += QLatin1String("Page");
    }
    return result;
}

// Parts are separated by commas and matched anywhere in the scope, whatever the case. An empty
// pattern holds everywhere. A matching exclusion ends the test at once: in the scope
// "Terminal.Text", "Terminal,-Text" is false. An exclusion that does not match sets the answer to
// true, so "-Find" alone holds there. A lone "-" is skipped and leaves false.
bool MainWindow::isScope(const QString& pattern)
{
    const QString trimmed = pattern.trimmed();
    if (trimmed.isEmpty())
        return true;
    const QString current = scope();
    bool answer = false;
    static const QRegularExpression negation(QStringLiteral("^-\\s*"));
    for (QString part : trimmed.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        part = part.trimmed();
        const bool negated = part.startsWith(QLatin1Char('-'));
        if (negated)
            part.remove(negation);
        if (part.isEmpty())
            continue;
        const QRegExp wildcard(part, Qt::CaseInsensitive, QRegExp::WildcardUnix);
        const bool matches = wildcard.indexIn(current) >= 0;
        if (negated && matches)
            return false;
        if (negated || matches)
            answer = true;
    }
    return answer;
}

void MainWindow::setFileDialogRunner(FileDialogRunner runner)
{
    fileDialogRunner() = std::move(runner);
}

// The dialog starts in the folder of path if path exists, else in that of the current view's Url,
// else in the remembered folder, else in Documents. Both modes are cast unchanged, so they must be
// values of QFileDialog's enums. A cancelled dialog gives an empty list.
QStringList MainWindow::askSaveFileNames(int acceptMode, int fileMode, const QString& path, const QString& filter,
                                         const QString& filters)
{
    const QFileInfo info(path);
    QString name = info.fileName();
    QString folder = info.exists() ? info.absolutePath() : QString();
    static const QString forbidden = QStringLiteral("\\/:*?<>|");
    // One character of the list drops the whole suggestion: "a:b" leaves no name to select.
    for (const QChar c : name) {
        if (forbidden.contains(c)) {
            name.clear();
            break;
        }
    }
    if (folder.isEmpty()) {
        KitWindow* kit = activeKit();
        KitView* view = kit ? kit->currentView() : nullptr;
        const QString url = view ? view->configValue("Url").toString() : QString();
        if (!url.isEmpty())
            folder = QFileInfo(url).absolutePath();
        else if (!rememberedFolder().isEmpty())
            folder = rememberedFolder();
        else
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    }
    QFileDialog dialog(this);
    dialog.setFileMode(QFileDialog::FileMode(fileMode));
    dialog.setAcceptMode(QFileDialog::AcceptMode(acceptMode));
    dialog.setDirectory(folder);
    dialog.selectFile(name);
    // Only a name to save gets the suffix: an Open dialog would look for
    // "Makefile.txt" when "Makefile" is typed, and keep its button disabled.
    if (acceptMode == QFileDialog::AcceptSave)
        dialog.setDefaultSuffix(QStringLiteral("txt"));
    const QString allFiles = QStringLiteral("All Files (*)");
    dialog.setNameFilter(filter.isEmpty() ? allFiles : filter);
    dialog.setNameFilters(filters.isEmpty() ? QStringList{allFiles} : filters.split(QLatin1Char(';')));
    QStringList result;
    if (fileDialogRunner())
        result = fileDialogRunner()(&dialog);
    else if (dialog.exec() == QDialog::Accepted)
        result = dialog.selectedFiles();
    // The canonical path is taken of the folder and not of the file, because a file about to be
    // saved may not exist yet and would give an empty path.
    if (!result.isEmpty())
        rememberedFolder() = QFileInfo(QFileInfo(result.first()).absolutePath()).canonicalFilePath();
    return result;
}
