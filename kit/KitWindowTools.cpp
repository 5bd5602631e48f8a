#include "kit/KitWindow.h"

#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "app/Tool.h"
#include "kit/KitHooks.h"
#include "kit/ToolProcess.h"

#include <QCursor>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTextDocument>
#include <QToolTip>

#include <json/value.h>

namespace {

// Destinations whose tool runs only once at a time in one window.
bool isSingleRun(const QString& destination)
{
    return destination == QLatin1String("showHtml") || destination == QLatin1String("showOutput") ||
           destination == QLatin1String("showTooltip");
}

constexpr int kToolTipCharacters = 10000;
constexpr int kToolTipLines = 50;

// The line broken into rows no wider than the width: after the last blank
// that fits when there is one, else where the width is reached.
QStringList wrappedRows(const QString& line, const QFontMetrics& metrics, int width)
{
    QStringList rows;
    int start = 0;
    while (start < line.size()) {
        int end = start;
        int afterBlank = -1;
        int used = 0;
        while (end < line.size()) {
            const int take = line.at(end).isHighSurrogate() && end + 1 < line.size() ? 2 : 1;
            used += metrics.horizontalAdvance(line.mid(end, take));
            if (used > width && end > start)
                break;
            end += take;
            if (line.at(end - take).isSpace())
                afterBlank = end;
        }
        if (end < line.size() && afterBlank > start)
            end = afterBlank;
        rows.append(line.mid(start, end - start));
        start = end;
    }
    if (rows.isEmpty())
        rows.append(QString());
    return rows;
}

// At most 10000 characters in at most 50 rows no wider than the width,
// marked when cut.
QString toolTipText(const QString& output, const QFontMetrics& metrics, int width)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n?|\n"));
    QStringList lines = output.left(kToolTipCharacters).split(lineEnd);
    // A line end after the last line closes it; it begins no line of its own.
    if (lines.size() > 1 && lines.constLast().isEmpty())
        lines.removeLast();
    QStringList rows;
    for (const QString& line : qAsConst(lines)) {
        rows += wrappedRows(line, metrics, width);
        if (rows.size() > kToolTipLines)
            break;
    }
    const bool truncated = output.size() > kToolTipCharacters || rows.size() > kToolTipLines;
    while (rows.size() > kToolTipLines)
        rows.removeLast();
    QString text = rows.join(QLatin1Char('\n'));
    if (truncated)
        text += QStringLiteral("\n...");
    return text;
}

} // namespace

QStringList KitWindow::tools(const QString& name, const QString& scheme) const
{
    CGlobalConfig* config = globalConfig();
    return config ? config->toolNames(name, scheme) : QStringList();
}

qlonglong KitWindow::startTool(const QString& name)
{
    CGlobalConfig* config = globalConfig();
    return config ? runTool(config->findTool(name)) : 0;
}

qlonglong KitWindow::startTool(const QString& name, const QString& scheme)
{
    return startTool(scheme.isEmpty() ? name : name + QStringLiteral(" - ") + scheme);
}

qlonglong KitWindow::startExternalTool(const QString& config)
{
    const QString text = config.trimmed();
    if (text.isEmpty())
        return 0;
    Json::Value definition = parseJson(text.toUtf8());
    if (!definition.isObject()) {
        // A plain command line (or JSON that is no object) is the command itself.
        definition = Json::Value(Json::objectValue);
        definition["command"] = text.toStdString();
    }
    return runTool(std::make_shared<Tool>(definition));
}

qlonglong KitWindow::runToolDialog()
{
    if (!KitHooks::hooks().runToolDialog)
        return 0;
    const QString definition = KitHooks::hooks().runToolDialog(this);
    return definition.isEmpty() ? 0 : startExternalTool(definition);
}

qint64 KitWindow::runTool(const std::shared_ptr<Tool>& tool)
{
    if (!tool || !KitHooks::hooks().toolRunner)
        return 0;
    ToolProcess* runner = KitHooks::hooks().toolRunner(tool, this);
    if (!runner)
        return 0;
    connect(runner, &ToolProcess::captured, this, &KitWindow::onToolCaptured);
    connect(runner, &ToolProcess::errored, this, &KitWindow::onToolErrored);
    if (isSingleRun(tool->stringValue("stdout"))) {
        const QList<QPointer<ToolProcess>> running = toolRunners_;
        for (const QPointer<ToolProcess>& other : running) {
            if (other && other->tool() == tool)
                removeToolRunner(other);
        }
    }
    toolRunners_.append(runner);
    const qint64 pid = runner->start();
    // A detached process reports no end: nothing is left to follow or stop.
    if (runner->isDetached()) {
        // Nor does it report a failed start; unless the runner told of it
        // itself (and was released), the window says so.
        if (pid == 0 && toolRunners_.contains(runner)) {
            const QString error = QStringLiteral("\"%1\" - %2").arg(tool->name(), tr("the program could not be started"));
            showStatusMessage(this, error, Tovik::ErrorMessage, 0, 15000);
        }
        removeToolRunner(runner);
    }
    focusActiveView();
    return pid;
}

QVariantList KitWindow::runningTools(const QString& name) const
{
    QVariantList result;
    for (const QPointer<ToolProcess>& runner : toolRunners_) {
        if (!runner)
            continue;
        const QString displayName = runner->tool()->displayName();
        if (!name.isEmpty() && displayName != name)
            continue;
        QVariantMap entry;
        entry.insert(QStringLiteral("name"), displayName);
        entry.insert(QStringLiteral("pid"), qlonglong(runner->processId()));
        result.append(entry);
    }
    return result;
}

qlonglong KitWindow::processId(const QString& name) const
{
    for (const QPointer<ToolProcess>& runner : toolRunners_) {
        if (runner && runner->tool()->displayName() == name)
            return runner->processId();
    }
    return 0;
}

void KitWindow::stopTool(qlonglong processId)
{
    // A pid of 0 names no process: it would match any runner that has ended.
    if (processId <= 0)
        return;
    for (const QPointer<ToolProcess>& runner : toolRunners_) {
        if (runner && runner->processId() == processId) {
            Q_EMIT runner->canceled();
            removeToolRunner(runner);
            return;
        }
    }
}

void KitWindow::stopTool(const QString& name)
{
    if (name.isEmpty())
        return;
    ToolProcess* match = nullptr;
    for (const QPointer<ToolProcess>& runner : toolRunners_) {
        if (!runner || runner->tool()->displayName() != name)
            continue;
        if (match)
            return; // two runs of that name: which one is meant is unclear
        match = runner;
    }
    if (!match)
        return;
    // The runner itself, not whichever runner shares its pid.
    Q_EMIT match->canceled();
    removeToolRunner(match);
}

void KitWindow::removeToolRunner(ToolProcess* runner)
{
    if (!runner)
        return;
    toolRunners_.removeAll(runner);
    toolRunners_.removeAll(QPointer<ToolProcess>());
    // The process may still print or end before the runner goes; a later run
    // of the same tool already owns the output tab, so no one hears it now.
    for (QProcess* process : runner->findChildren<QProcess*>(QString(), Qt::FindDirectChildrenOnly))
        process->disconnect();
    runner->disconnect();
    disconnect(runner, nullptr, this, nullptr);
    runner->deleteLater();
}

int KitWindow::toolOutputLimit(const QString& action) const
{
    Q_UNUSED(action);
    // A tool tip shows the most; every other destination of this window
    // drops the output. What is kept past what is shown tells that it was cut.
    return kToolTipCharacters + 1024;
}

void KitWindow::onToolCaptured(const QString& action, const QString& stdoutText)
{
    // What a tool prints is shown as it is, never read as markup.
    if (action == QLatin1String("showTooltip")) {
        // Rows no wider than two thirds of the screen: one long line would
        // otherwise make a tip wider than the screen, most of it out of sight.
        const QPoint at = QCursor::pos();
        QScreen* screen = QGuiApplication::screenAt(at);
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        const int width = screen ? screen->availableGeometry().width() * 2 / 3 : 800;
        const QString text = toolTipText(stdoutText, QFontMetrics(QToolTip::font()), width);
        QToolTip::showText(at, Qt::convertFromPlainText(text, Qt::WhiteSpacePre));
    }
    if (auto* runner = qobject_cast<ToolProcess*>(sender()))
        removeToolRunner(runner);
}

void KitWindow::onToolErrored(const QString& error)
{
    showStatusMessage(this, error, Tovik::ErrorMessage, 0, 15000);
    if (auto* runner = qobject_cast<ToolProcess*>(sender()))
        removeToolRunner(runner);
}
