// Pasting and dropping text into the terminal: several lines, or a line with
// control characters, are confirmed first; line ends go out as CR; a host in
// bracketed paste mode gets the text between the markers, unable to end the
// bracket itself.
#include "terminal/view/TerminalWidget.h"

#include "app/CGlobalConfig.h"
#include "kit/KitWindow.h"
#include "terminal/emulator/SuperCommander.h"
#include "terminal/view/PasteText.h"
#include "terminal/view/SenderPaneAccess.h"
#include "terminal/view/TerminalServices.h"

#include <QMetaMethod>
#include <QPointer>
#include <QTextCodec>
#include <QTextEncoder>

#include <memory>

namespace {

// The alternate screen and the normal screen have separate switches, so a user can turn the
// question off for one and keep it for the other.
bool pasteDialogWanted(bool alternateScreen)
{
    return CGlobalConfig::setting(alternateScreen ? "terminal.altScreen.pasteDialog" : "terminal.screen.pasteDialog")
        .toBool();
}

const char bracketOpen[] = "\x1b[200~";
const char bracketClose[] = "\x1b[201~";

} // namespace

void TerminalWidget::paste(const QString& text)
{
    if (text.isEmpty())
        return;
    // Without a bound commander there is no screen to choose a setting by, so asking stays
    // allowed.
    bool mayAsk = true;
    if (SuperCommander* commander = boundCommander())
        mayAsk = pasteDialogWanted(commander->isAltScreen());
    // With the setting off, even several lines go out at once; with it on, only plain single-line
    // text skips the dialog.
    if (!mayAsk || (!PasteText::isMultiLine(text) && !PasteText::hasControls(text))) {
        QString direct = text;
        PasteText::normalizeLineEnds(direct);
        writePaste(direct);
        return;
    }
    // The answer comes through a callback, and the widget may be destroyed by then; the QPointer
    // is null in that case and the paste is dropped.
    const QPointer<TerminalWidget> self(this);
    TerminalServices::askPaste(this, text, isSessionView(), [self](TerminalServices::PasteChoice choice) {
        if (!self || choice.result == 0)
            return;
        QString chosen = choice.text;
        if (choice.convertTabs)
            chosen = PasteText::expandTabs(chosen, choice.tabWidth);
        if (chosen.isEmpty())
            return;
        if (choice.convertLineEnds)
            PasteText::normalizeLineEnds(chosen);
        // Result 0 has already returned above, 1 sends everything in one write, and any other
        // value hands the text to the sender pane.
        if (choice.result == 1) {
            self->writePaste(chosen);
            return;
        }
        // Line by line goes through the window's sender pane.
        auto* window = qobject_cast<KitWindow*>(self->kitWindow());
        if (!window || window->objectName() != QLatin1String("TerminalWindow"))
            return;
        window->setPaneVisible(QStringLiteral("SenderPane"), true);
        if (auto* sender = dynamic_cast<SenderPaneAccess*>(window->findChild<QObject*>(QStringLiteral("SenderPane"))))
            sender->addSender(chosen, 1);
    });
}

void TerminalWidget::writePaste(const QString& text)
{
    if (text.isEmpty())
        return;
    SuperCommander* commander = boundCommander();
    const bool bracketed = commander && commander->bracketedPasteMode();
    // Neutralised before the markers are added, so only the pasted text is altered and the real
    // markers stay whole.
    const QString sent = bracketed ? PasteText::neutralizeForBracket(text) : text;
    if (sent.isEmpty())
        return;
    setKeyMode(Tovik::RemoteMode);
    QTextCodec* codec = sessionCodec();
    if (!codec)
        return;
    // IgnoreHeader stops a Unicode codec from putting a byte order mark in front of the pasted
    // text.
    std::unique_ptr<QTextEncoder> encoder(codec->makeEncoder(QTextCodec::IgnoreHeader));
    QByteArray bytes = encoder->fromUnicode(sent);
    if (bracketed)
        bytes = QByteArray(bracketOpen) + bytes + QByteArray(bracketClose);
    if (!writeBytes(codec, bytes))
        return;
    // Listeners get the text without the bracket markers, and only after the write has succeeded.
    if (isSignalConnected(QMetaMethod::fromSignal(&TerminalWidget::textWritten)))
        Q_EMIT textWritten(sent, Tovik::UserWriteReason);
}
