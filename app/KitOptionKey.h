#pragma once

#include <QByteArray>
#include <QString>

// The key that a kit actually reads and writes for a generic setting key, so
// that one piece of code (a text view) serves every kit: "kit.x" becomes
// "terminal.x" in the terminal kit, and a text key that is not shared by all
// kits ("text.wrapMode") gets the kit's prefix ("editor.text.wrapMode").
QByteArray scopeKitOptionKey(const QString& kitName, const QString& key);

// The text keys shared by every kit, never scoped.
bool isGlobalTextKey(const QString& key);
