// The commands the commander answers itself: identification, termcap
// queries, terminal-state and supplemental-set requests, host
// notifications, titles and the ZMODEM start prompts; and the view's entry
// points into the core it holds.
#include "terminal/emulator/SuperCommander.h"

#include "app/Tovik.h"
#include "terminal/emulator/CommanderWatcher.h"
#include "terminal/emulator/KeySequenceCode.h"
#include "terminal/emulator/Term.h"
#include "terminal/emulator/TermDefinition.h"
#include "terminal/emulator/TermScreen.h"
#include "terminal/emulator/TermcapKeys.h"

#include <QMouseEvent>
#include <QTextCodec>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <cctype>

namespace {

// A capability name is short; longer items are no name at all.
constexpr int maxCapabilityHex = 64;

// The name a hexadecimal item spells; empty when the item is not even-length
// hexadecimal of a sane size.
QByteArray capabilityName(const QByteArray& item)
{
    if (item.isEmpty() || item.size() % 2 != 0 || item.size() > maxCapabilityHex)
        return {};
    for (char c : item) {
        if (!std::isxdigit(uchar(c)))
            return {};
    }
    return QByteArray::fromHex(item);
}

QByteArray keyValue(const TermDefinition& definition, const TermcapKey& row)
{
    const std::vector<uint16_t> codes = KeySequenceCode::encode(QString::fromLatin1(row.keys));
    if (codes.size() != 1)
        return {};
    auto lookup = [&codes](const std::map<uint16_t, QByteArray>& table) {
        auto it = table.find(codes[0]);
        return it == table.end() ? QByteArray() : it->second;
    };
    QByteArray value = lookup(definition.normalKeys);
    if (value.isEmpty() && row.keys.contains("Num"))
        value = lookup(definition.applicationKeys);
    return value;
}

} // namespace

void SuperCommander::writeDeviceAttributes(int index)
{
    // A type without that entry does not answer.
    const TermDefinition* definition = term_->definition();
    if (definition && index < definition->deviceAttributes.size())
        writeReply(definition->deviceAttributes[index]);
}

void SuperCommander::reportDeviceAttributesOne() { writeDeviceAttributes(0); }
void SuperCommander::reportDeviceAttributesTwo() { writeDeviceAttributes(1); }
void SuperCommander::reportDeviceAttributesThree() { writeDeviceAttributes(2); }
void SuperCommander::vt52Identify() { writeReply("\x1b/Z"); }

// ENQ answers only what the user set: any host, or stray bytes such as a
// binary dumped to the screen, can send ENQ, and an answer is typed into
// whatever reads the terminal's input.
void SuperCommander::answerBack()
{
    const QString text = option("terminal.answerBack").toString();
    if (!text.isEmpty())
        writeReply(ownCodec()->fromUnicode(text));
}

void SuperCommander::requestTerminalStateReport(int type)
{
    if (type != 1)
        return;
    writeReply("\x1bP1$s\x1b\\");
    writeUnsupportedToLoggers("Request Terminal State Report (DECRQTSR)");
}

void SuperCommander::requestUserPreferredSupplementalSet()
{
    if (term_->screen().charsets().sets[4] == Tovik::DecSupplemental)
        writeReply("\x1bP0!u%5\x1b\\");
    else
        writeReply("\x1bP1!uA\x1b\\");
}

void SuperCommander::selectActiveStatusDisplay(int type)
{
    term_->storeSetting("$}", QByteArray::number(type));
    writeUnsupportedToLoggers("Select Active Status Display (DECSASD)");
}

void SuperCommander::selectStatusLineType(int type)
{
    term_->storeSetting("$~", QByteArray::number(type));
    writeUnsupportedToLoggers("Select Status Line Type (DECSSDT)");
}

void SuperCommander::testConfidence(const QByteArray& types)
{
    writeUnsupportedToLoggers("Invoke Confidence Test " + types);
    term_->resetHard();
}

// Every name is checked to be hexadecimal before it is used, and what goes
// back is built here: a host never gets its own text echoed as a reply.
void SuperCommander::requestXtermTerminfoData(const QByteArray& names)
{
    const TermDefinition& definition = *term_->definition();
    QByteArray reply;
    QByteArray failed;
    bool ok = !names.isEmpty();
    for (const QByteArray& item : names.split(';')) {
        if (!ok)
            break;
        const QByteArray name = capabilityName(item);
        QByteArray value;
        if (name == "Co") {
            value = "256";
        } else if (name == "TN") {
            value = "xterm";
        } else if (!name.isEmpty() && name != "RGB") {
            for (const TermcapKey& row : termcapKeys()) {
                if (name != row.termcap && name != row.terminfo)
                    continue;
                value = keyValue(definition, row);
                if (!value.isEmpty())
                    break;
            }
        }
        if (value.isEmpty()) {
            ok = false;
            failed = name.isEmpty() ? QByteArray() : name.toHex();
            break;
        }
        if (!reply.isEmpty())
            reply += ';';
        reply += item + "=" + value.toHex();
    }
    if (!ok) {
        writeUnsupportedToLoggers("XTerm Request Termcap/Terminfo String " + names);
        writeReply("\x1bP0+r" + failed + "\x1b\\");
        return;
    }
    writeReply("\x1bP1+r" + reply + "\x1b\\");
}

void SuperCommander::setXtermTerminfoData(const QByteArray& name)
{
    writeUnsupportedToLoggers("XTerm Set Termcap/Terminfo String " + name);
}

void SuperCommander::notifyMessage(int type, const QByteArray& message)
{
    QByteArray title;
    QByteArray text = message;
    if (type == 777) {
        const QList<QByteArray> parts = message.split(';');
        title = parts[0];
        if (parts.size() > 1)
            title += ": " + parts[1];
        if (parts.size() > 2)
            text = parts.mid(2).join('\n');
    }
    // The message shows a moment later, so that a burst of output is not
    // interrupted; it lapses with the commander.
    QTimer::singleShot(5000, Qt::CoarseTimer, this, [this, title, text] {
        Q_EMIT messageNotified(codec()->toUnicode(title), codec()->toUnicode(text));
    });
}

void SuperCommander::notifyRemoteDirectory(const QByteArray& url)
{
    Q_EMIT remoteDirectoryNotified(ownCodec()->toUnicode(url));
}

void SuperCommander::setWindowTitle(const QByteArray& name)
{
    setWindowTitleText(ownCodec()->toUnicode(name));
}

void SuperCommander::setWindowTitleText(const QString& title)
{
    {
        SpinLockGuard guard(codecLock_);
        windowTitle_ = title;
    }
    // Emitted after the lock is let go: a directly connected receiver may
    // read the title back.
    Q_EMIT windowTitleChanged(title);
}

void SuperCommander::setWindowIcon(const QByteArray& name)
{
    SpinLockGuard guard(codecLock_);
    iconName_ = name;
}

void SuperCommander::setWindowIconText(const QString& icon)
{
    setWindowIcon(icon.toUtf8());
}

void SuperCommander::setWindowIconAndTitle(const QByteArray& name)
{
    setWindowIcon(name);
    setWindowTitle(name);
}

QString SuperCommander::windowTitle() const
{
    SpinLockGuard guard(codecLock_);
    return windowTitle_;
}

QString SuperCommander::windowIcon() const
{
    SpinLockGuard guard(codecLock_);
    return QString::fromUtf8(iconName_);
}

void SuperCommander::dropZmodemTimer()
{
    delete zmodemTimer_.data();
}

void SuperCommander::zmodemReceive()
{
    dropZmodemTimer();
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, timer] {
        timer->deleteLater();
        Q_EMIT transferBinary(Tovik::ZModem, Tovik::Download);
    });
    zmodemTimer_ = timer;
    timer->start(1000);
}

void SuperCommander::zmodemSend()
{
    Q_EMIT transferBinary(Tovik::ZModem, Tovik::Upload);
}

QByteArray SuperCommander::keySequence(int key, int modifiers, const QString& text) const
{
    return term()->keySequence(key, modifiers, text);
}

bool SuperCommander::isApplicationKey(int key, int modifiers) const
{
    return term()->isApplicationKey(key, modifiers);
}

bool SuperCommander::wantsMouseEvent(const QMouseEvent* mouse, const QWheelEvent* wheel) const
{
    return term()->wantsMouseEvent(mouse, wheel);
}

void SuperCommander::mouseReport(const QMouseEvent* mouse, const QWheelEvent* wheel, int row, int column)
{
    term_->mouseReport(mouse, wheel, row, column);
}

QWidget* SuperCommander::viewWidget() const
{
    return dynamic_cast<QWidget*>(watcher_);
}
