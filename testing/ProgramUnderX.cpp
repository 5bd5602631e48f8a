#include "testing/ProgramUnderX.h"

#include "testing/ProgramProcess.h"
#include "testing/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>


namespace TestSupport {

namespace {

// Generous bounds: each wait ends at its event; the bound only keeps a broken
// run from holding the suite.
constexpr int kStartBoundMs = 120000;
// How long a step whose keys may have gone astray is waited for before the
// caller takes it again.
constexpr int kRetryBoundMs = 10000;

const char kProbeKeys[] = "ctrl+alt+shift+F12";

// The probe's script: the active view's scroll position, its room in display
// rows and the text of the rows it shows, with a stamp that tells one answer
// from the next.
const char kProbeScript[] =
    "(function () {"
    " var v = window.activeView(); var k = window.activeKit;"
    " var state = { stamp: Date.now() + '.' + Math.random(), kit: k ? k.name() : '' };"
    " if (v) {"
    "  state.view = String(v).replace(/\\(.*/, '');"
    "  state.scrollLeft = v.scrollLeft; state.scrollTop = v.scrollTop;"
    "  state.rows = v.screenLineCapacity; state.lineCount = v.visibleLineCount; state.lines = [];"
    "  for (var i = 0; i < state.rows && v.scrollTop + i < v.visibleLineCount; ++i)"
    "   state.lines.push(v.subString(v.visibleLineStart(v.scrollTop + i), v.visibleLineEnd(v.scrollTop + i))"
    "    .replace(/[\\r\\n]+$/, ''));"
    " }"
    " application.copy(JSON.stringify(state));"
    "})()";

// The X tools the waits run are processes of their own: a wait asks at a
// pace that leaves the machine to the program.
bool poll(const std::function<bool()>& predicate, int boundMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!predicate()) {
        if (clock.hasExpired(boundMs))
            return false;
        spin(100);
    }
    return true;
}

QByteArray run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return process.exitCode() == 0 ? process.readAllStandardOutput() : QByteArray();
}

void stop(std::unique_ptr<QProcess>& process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(10000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

} // namespace

ProgramUnderX::ProgramUnderX()
    : previousDisplay_(qgetenv("DISPLAY"))
{
}

ProgramUnderX::~ProgramUnderX()
{
    program_.reset();
    stop(windowManager_);
    stop(server_);
    if (previousDisplay_.isEmpty())
        qunsetenv("DISPLAY");
    else
        qputenv("DISPLAY", previousDisplay_);
}

QString ProgramUnderX::profile() const
{
    return home_.filePath(QStringLiteral("profiles/default.v10"));
}

QString ProgramUnderX::startServer()
{
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip", "xprop"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed (scripts/setup)").arg(QLatin1String(tool));
    }
    // The server writes its display number to the descriptor once it takes
    // connections, so no number is guessed and no start is raced.
    const QString numberFile = home_.filePath(QStringLiteral("display"));
    server_ = std::make_unique<QProcess>();
    // Its search for a free display reports each number in use.
    server_->setStandardErrorFile(QProcess::nullDevice());
    server_->start(QStringLiteral("sh"),
                   {QStringLiteral("-c"),
                    QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>\"$1\""),
                    QStringLiteral("sh"), numberFile});
    if (!poll([&] { return readFile(numberFile).endsWith('\n') || server_->state() == QProcess::NotRunning; },
                   kStartBoundMs)
        || server_->state() == QProcess::NotRunning)
        return QStringLiteral("Xvfb did not start");
    qputenv("DISPLAY", ':' + readFile(numberFile).trimmed());
    return {};
}

QString ProgramUnderX::startWindowManager()
{
    const auto managing = [] {
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains("window id");
    };
    // On a starved machine openbox has been seen to leave without taking the
    // display: it is started again rather than waited for.
    QString ended;
    for (int attempt = 0; attempt < 3; ++attempt) {
        windowManager_ = std::make_unique<QProcess>();
        windowManager_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        windowManager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        if (poll([&] { return managing() || windowManager_->state() == QProcess::NotRunning; }, kStartBoundMs)
            && managing())
            return {};
        if (windowManager_->state() != QProcess::NotRunning)
            break;
        ended = QStringLiteral(" (it ended with %1)").arg(windowManager_->exitCode());
    }
    return QStringLiteral("openbox did not take the display") + ended;
}

QString ProgramUnderX::start(const QString& program)
{
    if (!home_.isValid())
        return QStringLiteral("no temporary home");
    if (!server_) {
        if (const QString failed = startServer(); !failed.isEmpty())
            return failed;
        if (const QString failed = startWindowManager(); !failed.isEmpty())
            return failed;
    }
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program_ = std::make_unique<ProgramProcess>(program, home(), environment);
    if (!program_->process.waitForStarted(kStartBoundMs))
        return QStringLiteral("the program did not start: ") + program_->process.errorString();
    const QString pid = QString::number(program_->process.processId());
    const bool mapped = poll(
        [&] {
            return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                    QStringLiteral("--pid"), pid})
                        .trimmed()
                        .isEmpty()
                || program_->process.state() == QProcess::NotRunning;
        },
        kStartBoundMs);
    if (!mapped || program_->process.state() == QProcess::NotRunning)
        return QStringLiteral("no window of the program was mapped");
    return {};
}

bool ProgramUnderX::installProbe() const
{
    const QJsonObject binding{{QStringLiteral("keys"), QStringLiteral("<Ctrl+Alt+Shift+F12>")},
                              {QStringLiteral("script"), QString::fromLatin1(kProbeScript)}};
    return writeFile(profile() + QStringLiteral("/user.keymaps"),
                     QJsonDocument(QJsonArray{binding}).toJson());
}

bool ProgramUnderX::key(const QString& keys) const
{
    return xdotool({QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

bool ProgramUnderX::type(const QString& text) const
{
    return xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}

bool ProgramUnderX::setClipboard(const QString& text) const
{
    // xclip stays behind to serve the selection: with its output going
    // nowhere, the wait for the command ends when it has taken the text.
    QProcess xclip;
    xclip.setStandardOutputFile(QProcess::nullDevice());
    xclip.setStandardErrorFile(QProcess::nullDevice());
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-i"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted(60000))
        return false;
    xclip.write(text.toUtf8());
    xclip.closeWriteChannel();
    if (!xclip.waitForFinished(60000) || xclip.exitCode() != 0)
        return false;
    return poll([&] { return clipboard() == text; }, kStartBoundMs);
}

bool ProgramUnderX::paste(const QString& text) const
{
    return setClipboard(text) && key(QStringLiteral("ctrl+v"));
}

QString ProgramUnderX::focusedText() const
{
    // A text no field holds goes first, so that a copy that never came is
    // not read as the field's text. A copy that comes later than the bound
    // only costs the caller another try.
    const QString none = QStringLiteral("(no copy)");
    if (!setClipboard(none) || !key(QStringLiteral("ctrl+a")) || !key(QStringLiteral("ctrl+c")))
        return {};
    QString copied;
    poll([&] { return (copied = clipboard()) != none; }, kRetryBoundMs);
    return copied == none ? QString() : copied;
}

bool ProgramUnderX::waitForWindow(const QString& title) const
{
    return poll(
        [&] {
            return !run(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), title})
                        .trimmed()
                        .isEmpty();
        },
        kStartBoundMs);
}

QString ProgramUnderX::clipboard() const
{
    return QString::fromUtf8(run(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"),
                                                           QStringLiteral("clipboard")}));
}

QJsonObject ProgramUnderX::probe() const
{
    const QString before = clipboard();
    if (!key(QString::fromLatin1(kProbeKeys)))
        return {};
    QJsonObject state;
    poll(
        [&] {
            const QString now = clipboard();
            if (now == before)
                return false;
            state = QJsonDocument::fromJson(now.toUtf8()).object();
            return state.contains(QStringLiteral("stamp"));
        },
        kStartBoundMs);
    return state;
}

bool ProgramUnderX::terminate()
{
    return program_ && program_->terminate(kStartBoundMs);
}

} // namespace TestSupport
