/*
 * Runs tools into tabs, found by title, each holding a read-only TextView. runTool finds or makes
 * the tab, clears it and connects the process, whose output passes through the view's OutputFeed;
 * the view's ToolMessages reads file positions out of single lines. A double click or Enter calls
 * locateMessage, which uses parseMessage and opens the named file. State of a run sits in
 * properties of the view: "time", "folder" and the last located "line". tabs_ stays null until
 * initialize, so it is checked before use.
 */
#include "panes/OutputPane.h"

#include "actions/ToolRunner.h"
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "app/Tool.h"
#include "kit/EditorViewAccess.h"
#include "kit/KitFactory.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "panes/OutputFeed.h"
#include "panes/ToolMessages.h"
#include "text/widgets/TextView.h"
#include "widgets/TabBar.h"
#include "widgets/TabGroup.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLayout>
#include <QProcess>
#include <QStackedWidget>

OutputPane::OutputPane(QWidget* window)
    : KitPane(QStringLiteral("OutputPane"), window)
    , window_(qobject_cast<KitWindow*>(window))
{
}

void OutputPane::initialize()
{
    setupLayout();
    createToolBar();
    tabs_ = new TabGroup(this);
    tabs_->setObjectName(QStringLiteral("OutputTabGroup"));
    tabs_->setFocusPolicy(Qt::NoFocus);
    tabs_->setAutoHide(false);
    tabs_->setTabPosition(TabGroup::South);
    tabs_->setDocumentMode(false);
    tabs_->setUsesScrollButtons(true);
    layout()->addWidget(tabs_->stackedWidget());
    layout()->addWidget(tabs_);
    tabs_->setVisible(CGlobalConfig::setting("output.tabbarVisible").toBool());
    connect(tabs_, &TabGroup::tabChanged, this, &OutputPane::activateTab);
    connect(tabs_, &TabGroup::tabActivated, this, &OutputPane::activateTab);
    if (auto* application = qobject_cast<SuperApplication*>(QCoreApplication::instance()))
        connect(application, &SuperApplication::optionChanged, this, &OutputPane::onOptionChanged);
}

void OutputPane::onOptionChanged(const QByteArray& name, const QVariant& value)
{
    if (value.isValid() && name == "output.tabbarVisible" && tabs_)
        tabs_->setVisible(value.toBool());
}

ToolMessages* OutputPane::messagesOf(TextView* view)
{
    return view ? view->findChild<ToolMessages*>(QStringLiteral("ToolMessages"), Qt::FindDirectChildrenOnly) : nullptr;
}

TextView* OutputPane::createOutputView()
{
    auto* view = new TextView(1, this);
    // Tool output reads like a terminal's, in an editor window too: the
    // editor's text settings (its fold margin) are not for it.
    view->setConfigScope(QByteArrayLiteral("Terminal"));
    if (view->edit())
        view->edit()->setFrameStyle(QFrame::NoFrame);
    view->setReadOnly(true);
    // The view owns both helpers, so they go when it goes, and messagesOf and feedOf find them
    // again among its direct children.
    new ToolMessages(view);
    new OutputFeed(view);
    connect(view, &TextView::mouseDoubleClicked, this, [this, view](const QPoint& point) {
        const qlonglong line = view->lineFromPoint(point);
        // A negative line is dropped here because locateMessage would take it as the caret's line.
        if (line >= 0)
            locateMessage(int(line));
    });
    return view;
}

TextView* OutputPane::currentView() const
{
    return tabs_ ? qobject_cast<TextView*>(tabs_->currentWidget()) : nullptr;
}

// The title is a tab's identity: tools with the same display name share a tab. Without tabs_ the
// loop does not run and the result is -1, so callers need no check of their own.
int OutputPane::tabOf(const QString& title) const
{
    for (int i = 0; tabs_ && i < tabs_->count(); ++i) {
        if (tabs_->tabBar()->tabTitle(i) == title)
            return i;
    }
    return -1;
}

void OutputPane::activateTab(int index)
{
    if (!tabs_ || index < 0 || index >= tabs_->count())
        return;
    if (tabs_->currentIndex() != index)
        tabs_->setCurrentIndex(index);
    if (QWidget* view = tabs_->widget(index))
        view->setFocus();
}

OutputFeed* OutputPane::feedOf(TextView* view)
{
    return view ? view->findChild<OutputFeed*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void OutputPane::runTool(QObject* object)
{
    auto* runner = qobject_cast<ToolRunner*>(object);
    if (!runner || !runner->tool())
        return;
    // tabs_ tells whether initialize has run; a tool may be started before that.
    if (!tabs_)
        loadIfPending();
    if (!tabs_)
        return;
    const std::shared_ptr<Tool>& tool = runner->tool();
    const QString title = tool->displayName();
    int index = tabOf(title);
    TextView* view = nullptr;
    if (index >= 0) {
        view = qobject_cast<TextView*>(tabs_->widget(index));
    } else {
        view = createOutputView();
        const QString description = tool->stringValue("description");
        index = tabs_->addTab(view, title, QIcon(), description.isEmpty() ? title : description);
    }
    if (!view)
        return;
    tabs_->setCurrentIndex(index);
    const QStringList patterns = tool->stringListValue("matchs");
    tabs_->setTabData(index, patterns);
    clearText(QVariant::fromValue(view));
    // Compiled once per run, not once per looked-at line.
    messagesOf(view)->setPatterns(patterns);

    QProcess* process = runner->process();
    if (!process)
        return;
    QPointer<TextView> target(view);
    // finished takes the running time from "time", and parseMessage resolves relative paths
    // against "folder". With the view as context object, the connection ends when the view is
    // destroyed.
    connect(process, &QProcess::started, view, [target, process] {
        target->setProperty("time", QDateTime::currentMSecsSinceEpoch());
        target->setProperty("folder", process->workingDirectory());
    });
    QPointer<OutputFeed> feed(feedOf(view));
    // readAll takes from the current read channel only, so the channel is chosen first. Both
    // channels go into the same feed, in the order their signals come.
    auto readChannel = [feed, runner, process](QProcess::ProcessChannel channel) {
        if (!feed)
            return;
        process->setReadChannel(channel);
        const QByteArray bytes = process->readAll();
        if (!bytes.isEmpty())
            feed->append(runner->decodeOutput(bytes));
    };
    connect(process, &QProcess::readyReadStandardOutput, view,
            [readChannel] { readChannel(QProcess::StandardOutput); });
    connect(process, &QProcess::readyReadStandardError, view,
            [readChannel] { readChannel(QProcess::StandardError); });
    // A process that fails to start emits this but not finished, so no time line follows; a crash
    // emits both and leaves two lines.
    connect(process, &QProcess::errorOccurred, view, [feed, target, process] {
        if (feed && target)
            feed->appendLine((tr("[Error: %1]").arg(process->errorString()) + target->eolString()).toUtf8());
    });
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), view,
            [feed, target](int exitCode, QProcess::ExitStatus status) {
                if (!feed || !target)
                    return;
                const float seconds =
                    float(QDateTime::currentMSecsSinceEpoch() - target->property("time").toLongLong()) / 1000.0f;
                // Six significant digits: 1534 ms gives 1.534, and 1234567 ms gives 1234.57.
                const QString time = QString::number(double(seconds), 'g', 6);
                QString line;
                // The crash is tested first, since an exit code means something only after a
                // normal exit.
                if (status == QProcess::CrashExit)
                    line = tr("[Crashed in %1s]").arg(time);
                else if (exitCode != 0)
                    line = tr("[Finished in %1s, Exit code %2]").arg(time).arg(exitCode);
                else
                    line = tr("[Finished in %1s]").arg(time);
                feed->appendLine(line.toUtf8());
            });
    connect(runner, &ToolProcess::canceled, view, [feed] {
        if (feed)
            feed->appendLine(tr("[User Canceled]").toUtf8());
    });
}

// Takes a view wrapped in a variant; anything else means the current tab's view.
void OutputPane::clearText(const QVariant& value)
{
    TextView* view = qobject_cast<TextView*>(value.value<QObject*>());
    if (!view)
        view = currentView();
    if (!view)
        return;
    view->setReadOnly(false);
    view->clearAll();
    // An invalid value removes the property, so nextMessage starts from the top again.
    view->setProperty("line", QVariant());
    if (ToolMessages* messages = messagesOf(view))
        messages->clear();
    // Output still waiting belongs to the former run and would otherwise appear after the
    // clearing.
    if (OutputFeed* feed = feedOf(view))
        feed->clear();
    view->setReadOnly(true);
}

QString OutputPane::currentTool() const
{
    return tabs_ && tabs_->currentIndex() >= 0 ? tabs_->tabBar()->tabTitle(tabs_->currentIndex()) : QString();
}

QStringList OutputPane::tools() const
{
    QStringList titles;
    for (int i = 0; tabs_ && i < tabs_->count(); ++i)
        titles.append(tabs_->tabBar()->tabTitle(i));
    return titles;
}

void OutputPane::showTool(const QString& name)
{
    const int index = tabOf(name);
    if (index >= 0)
        tabs_->setCurrentIndex(index);
}

// Hands out the view itself, not its text; an unknown name gives an invalid variant.
QVariant OutputPane::toolText(const QString& name) const
{
    const int index = tabOf(name);
    if (index < 0)
        return QVariant();
    return QVariant::fromValue(qobject_cast<TextView*>(tabs_->widget(index)));
}

// With the folder "/src/app", the path "../lib/a.cpp" becomes "/src/lib/a.cpp"; while no folder is
// known, a relative path stays as it is.
ToolMessage OutputPane::parseMessage(TextView* view, int line) const
{
    ToolMessages* messages = messagesOf(view);
    ToolMessage message = messages ? messages->parse(line) : ToolMessage();
    const QString folder = view ? view->property("folder").toString() : QString();
    // A tool names files relative to the folder it ran in, not to ours.
    if (!message.path.isEmpty() && QFileInfo(message.path).isRelative() && !folder.isEmpty())
        message.path = QDir::cleanPath(QDir(folder).filePath(message.path));
    return message;
}

// A negative line means the output's caret line. A line that names no file ends the call before
// anything is opened or marked.
void OutputPane::locateMessage(int line)
{
    TextView* output = currentView();
    KitWindow* window = findKitWindow(this);
    if (!output || !window)
        return;
    if (line < 0)
        line = int(output->caretLine());
    const ToolMessage message = parseMessage(output, line);
    if (message.path.isEmpty())
        return;
    KitView* opened = kitViewFromVariant(window->open(message.path, true, QStringLiteral("Last"), nullptr));
    auto* access = dynamic_cast<EditorViewAccess*>(opened);
    auto* editor = access ? dynamic_cast<TextView*>(opened->widget()) : nullptr;
    if (editor) {
        // Tools count lines and columns from 1 (gcc, clang, grep -n); a
        // message without a column ("file:12:") means the start of its line.
        const qlonglong targetLine = qMax(message.line - 1, 0);
        const qlonglong column = qMax(message.column - 1, 0);
        QPointer<TextView> target(editor);
        auto go = [target, targetLine, column] {
            if (target)
                target->gotoPosition(target->positionFromLine(targetLine, column));
        };
        if (opened->isLoaded()) {
            go();
        } else {
            // The view announces its loaded text once; the relay goes with it.
            auto* once = new QObject(editor);
            access->connectReady(once, [once] { once->deleteLater(); });
            // The jump runs when the relay is deleted, on a later turn of the event loop and not
            // inside the ready call.
            connect(once, &QObject::destroyed, editor, go);
        }
    }
    // The line is marked even when no text editor was opened; nextMessage goes on from here.
    output->setProperty("line", line);
    output->setSelection(output->lineStart(line), output->lineEnd(line));
}

int OutputPane::nextMessage(bool forward)
{
    TextView* view = currentView();
    if (!view || tabs_->tabData(tabs_->currentIndex()).toStringList().isEmpty())
        return -1;
    const QVariant located = view->property("line");
    int line = located.isValid() ? located.toInt() : -1;
    const int count = int(view->lineCount());
    for (line += forward ? 1 : -1; line >= 0 && line < count; line += forward ? 1 : -1) {
        if (!parseMessage(view, line).path.isEmpty())
            return line;
    }
    return -1;
}

void OutputPane::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        locateMessage(-1);
    KitPane::keyPressEvent(event);
}

// Focus given to the pane passes on to the current tab's view; with no tab, activateTab turns the
// index -1 away.
void OutputPane::focusInEvent(QFocusEvent* event)
{
    if (tabs_)
        activateTab(tabs_->currentIndex());
    KitPane::focusInEvent(event);
}
