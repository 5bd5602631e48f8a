/*
 * Answers a setting's key with a value compiled into the program. A lookup goes through one hash,
 * built from a list of literals on the first call and constant from then on. The key is tried as
 * it stands; when that misses, its first segment is swapped for "kit" and the hash is asked once
 * more. A miss in both gives an invalid variant, which a caller can tell apart from a stored 0,
 * false or empty text.
 */
#include "app/SettingDefaults.h"

#include <QHash>
#include <QString>

#include <iterator>

namespace {

// One row of the literal list, alive only while the hash is being built. The key points at a
// string literal; the hash keeps a byte array made from it.
struct SettingDefault {
    const char* key;
    // The literal's own type becomes the variant's type: 0 is stored as an int, 0.0 as a double, a
    // QStringLiteral as a QString. A new row should therefore be written in the type its readers
    // expect.
    QVariant value;
};

// Enumerated settings hold the names their readers parse ("ShowMenu") or the
// numbers of the matching Tovik enumeration (text.caretShape 0 is LineCaret).
const QHash<QByteArray, QVariant>& defaultTable()
{
    // The language runs this initializer once, even when several threads make the first call
    // together; the others wait for it. Later calls only read a const hash, which is why no lock
    // is needed. Changing the table after this point would break that.
    static const QHash<QByteArray, QVariant> table = [] {
        const SettingDefault entries[] = {
            {"application.language", QStringLiteral("auto")},
            {"application.lockScreenTimeout", 0},
            {"application.masterPassword", true},
            {"application.themeGui", QStringLiteral("default")},
            {"application.windowOpacity", 1.0},
            {"editor.commandModeEnabled", false},
            // The loader raises anything below 20 MiB to 20 MiB.
            {"editor.hugeFileThreshold", 20},
            {"filer.hiddenItemsVisible", true},
            {"focusMode.showFocusModeDialog", true},
            {"grep.leadingContextLines", 0},
            {"grep.trailingContextLines", 0},
            {"kit.askBeforeCloseTab", true},
            {"kit.askBeforeCloseWindow", true},
            {"kit.startupSessions", QStringLiteral("LastSessions")},
            {"output.tabbarVisible", false},
            {"quickbar.showCommandsInOrder", false},
            {"quickbar.showGroupTitle", true},
            {"quickbar.showMultipleGroups", true},
            {"tabbar.doubleClickAction", QStringLiteral("None")},
            {"tabbar.hoverToSelect", 0.0},
            {"tabbar.middleClickAction", QStringLiteral("None")},
            {"tabbar.rightClickAction", QStringLiteral("None")},
            {"tabbar.selectionBehaviorOnRemove", QStringLiteral("SelectPreviousTab")},
            {"tabbar.showSequenceNumbers", QStringLiteral("FirstNine")},
            {"tabbar.textElideMode", QStringLiteral("ElideMiddle")},
            {"tabbar.thumbnailRatio", 0},
            {"terminal.allowWindowOperations", false},
            {"terminal.altScreen.pasteDialog", true},
            {"terminal.localModeEnabled", false},
            {"terminal.mouseTracking.click", true},
            {"terminal.mouseTracking.doubleClick", true},
            {"terminal.mouseTracking.middleClick", true},
            {"terminal.mouseTracking.move", true},
            {"terminal.mouseTracking.rightClick", false},
            {"terminal.mouseTracking.wheel", true},
            {"terminal.rightClickAction", QStringLiteral("ShowMenu")},
            {"terminal.screen.pasteDialog", true},
            // The user name shows in clear as it is typed.
            {"terminal.usernameEchoMode", QStringLiteral("EchoAll")},
            {"text.alternatingHexColumnColors", false},
            {"text.alternatingLineColors", false},
            {"text.autoCopySelection", false},
            {"text.caretBlink", true},
            {"text.caretPeriod", 0.5},
            {"text.caretShape", 0},
            {"text.caretWidth", 1.0},
            // Character spacing adds to every character's width: 0 keeps the font's own.
            {"text.charSpaceFactor", 0.0},
            {"text.columnMarkerColumns", QStringLiteral("")},
            {"text.columnMarkerStyle", 0},
            {"text.columnMarkerVisible", false},
            {"text.detectIndentation", true},
            // SYSTEM: the platform's line end.
            {"text.eol", 0},
            {"text.eolVisible", false},
            {"text.fontFamily1", QStringLiteral("")},
            {"text.fontFamily2", QStringLiteral("")},
            {"text.fontFamily3", QStringLiteral("")},
            {"text.fontFamily4", QStringLiteral("")},
            {"text.fontSize", 10},
            {"text.fontWeight", 50},
            {"text.hexBase", 16},
            {"text.hexColumns", 16},
            {"text.hexDivisionColumns", 4},
            {"text.hexGroupChars", 1},
            {"text.hideCursorOnTyping", true},
            {"text.highlightCaretLine", true},
            {"text.highlightCaretWord", true},
            {"text.highlightFold", true},
            {"text.highlightPair", true},
            {"text.highlightSearchResults", true},
            {"text.indentGuideStyle", 0},
            {"text.indentGuideVisible", false},
            {"text.indentSize", 4},
            {"text.lineSpaceFactor", 0.1},
            {"text.multipleCaretEnabled", true},
            {"text.preferThemeFonts", true},
            {"text.tabSize", 4},
            {"text.trimTrailingWhitespaceOnSave", false},
            {"text.unifyEolOnSave", false},
            {"text.useTabPosition", 1},
            {"text.useTabStop", false},
            {"text.virtualSpaceEnabled", false},
            {"text.whiteSpaceVisibility", 0},
            {"text.wrapColumn", 0},
            {"text.wrapMode", 0},
            {"text.wrapSymbolVisible", false},
            {"text.zoomFactor", 0},
        };
        QHash<QByteArray, QVariant> hash;
        // Room for the whole list is made at once, so the hash does not grow and rehash while it
        // is filled.
        hash.reserve(int(std::size(entries)));
        // Inserting replaces: if a key were listed twice, the later row would win without a word.
        for (const SettingDefault& entry : entries)
            hash.insert(entry.key, entry.value);
        return hash;
    }();
    return table;
}

} // namespace

QVariant builtInSettingDefault(const QByteArray& key)
{
    const QHash<QByteArray, QVariant>& table = defaultTable();
    // The exact key goes first, so a row such as "terminal.rightClickAction" takes precedence over
    // a kit row with the same ending.
    const auto found = table.constFind(key);
    if (found != table.constEnd())
        return *found;
    const int dot = key.indexOf('.');
    // Without a dot the index is -1, and with a leading dot it is 0; neither key has a first
    // segment to swap, so there is no kit form to try.
    if (dot <= 0)
        return QVariant();
    // The part taken over starts with the dot. In "terminal.askBeforeCloseTab" the dot is at 8,
    // which leaves ".askBeforeCloseTab" and finds "kit.askBeforeCloseTab", true. Only the first
    // segment goes: "editor.text.wrapMode" becomes "kit.text.wrapMode", which has no row, so the
    // result is an invalid variant.
    return table.value("kit" + key.mid(dot));
}
