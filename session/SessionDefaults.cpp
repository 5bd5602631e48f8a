/*
 * Fills a settings document with fallback values from one constant table, walking it row by row
 * and handing each key and value to the document's setDefault. The table is the only state here,
 * and a call changes nothing but the document passed in.
 */
#include "session/SessionDefaults.h"

#include "app/ConfigDocument.h"

#include <QVariant>

namespace {

// One table row. The key is a borrowed pointer, which is fine for string literals because they
// live as long as the program; a key built at run time would need an owning type.
struct BuiltInDefault {
    const char* key;
    // The type held here is the type the default gets: a bool, a qlonglong or a QString.
    QVariant value;
};

} // namespace

// The table is built on the first call and shared by later ones, so its values can't depend on the
// document or on anything that changes between calls.
void addBuiltInSessionDefaults(ConfigDocument& document)
{
    // Integers as qlonglong so that they reach the layer as JSON integers.
    static const BuiltInDefault table[] = {
        {"modem.alwaysUseDownloadFolder", false},
        {"modem.defaultUploadProtocol", QStringLiteral("ZMODEM")},
        {"session.charset", QStringLiteral("UTF-8")},
        {"session.connectionTimeout", qlonglong(10)},
        {"session.logFilePath", QStringLiteral("%n_%Y-%m-%d_%H-%M-%S.log")},
        {"session.logFileSize", qlonglong(10000)},
        {"session.logPattern", QStringLiteral("[%Y-%m-%d %H:%M:%S] %v")},
        {"session.logOption", qlonglong(0)},
        {"session.logType", qlonglong(0)},
        {"session.proxyDns", true},
        {"session.term", QStringLiteral("VT100")},
        {"session.userLogFilePath", QStringLiteral("%n_%Y-%m-%d_%H-%M-%S.log")},
        {"session.userLogPattern", QStringLiteral("[%Y-%m-%d %H:%M:%S] %v")},
        {"session.userLogOption", qlonglong(1)},
        {"session.userLogType", qlonglong(2)},
        {"ssh.authAgent", true},
        {"ssh.authGssapiWithMic", true},
        {"ssh.authKeyboardInteractive", true},
        {"ssh.authPassword", true},
        {"ssh.authPublicKey", true},
        {"ssh.rekeyDataLimit", qlonglong(1000)},
        {"ssh.rekeyTimeLimit", qlonglong(60)},
        {"ssh.sftp", true},
        {"ssh.verifyServerFingerprint", true},
        {"ssh.x11", false},
        {"terminal.answerBack", QStringLiteral("")},
        {"terminal.eraseWithBackground", true},
        {"terminal.formatOtherKeys", qlonglong(0)},
        {"window.columns", qlonglong(80)},
        {"window.caretStyle", QStringLiteral("block")},
        {"window.mouseWheelScrollLines", qlonglong(1)},
        {"window.rows", qlonglong(24)},
        {"window.scrollbackLimit", qlonglong(-1)},
        {"window.timestampFormat", QStringLiteral("[HH:mm:ss]")},
        {"window.timestampLongFormat", QStringLiteral("yyyy-MM-dd HH:mm:ss")},
        {"xmodem.uploadCommand", QStringLiteral("rx\r")},
        {"xmodem.packetSize", qlonglong(128)},
        {"ymodem.uploadCommand", QStringLiteral("rb\r")},
        {"ymodem.packetSize", qlonglong(1024)},
        {"zmodem.uploadCommand", QStringLiteral("rz\r")},
    };
    // No key occurs twice in the table, so row order has no effect.
    for (const BuiltInDefault& entry : table)
        document.setDefault(entry.key, entry.value);
}
