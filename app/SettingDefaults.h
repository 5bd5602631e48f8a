#pragma once

#include <QByteArray>
#include <QVariant>

// The built-in value of every global setting the program reads: the one place
// a default lives. The settings store answers it when neither the user's file
// nor the shipped file holds the key, so the program and the settings dialog,
// which both read through the store, always agree on what is in force.
//
// A key is found as the program reads it: exactly, then in its generic kit
// form ("terminal.askBeforeCloseTab" finds "kit.askBeforeCloseTab"). Kit text
// keys ("editor.text.wrapMode") reach "text.wrapMode" through the store's own
// fallback. An invalid variant for a key without a built-in value. The table
// is built once and only read afterwards: any thread.
QVariant builtInSettingDefault(const QByteArray& key);
