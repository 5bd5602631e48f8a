#pragma once

#include <QJSValue>
#include <QString>
#include <QStringList>

// One command-palette provider from a "*.palette" file: typing its trigger in
// the command palette selects it, and its script supplies the entries. Held by
// shared pointer in the global settings store's list; the command palette
// fills the two run-time members. GUI thread only.
class Palette {
public:
    bool filterable = true;
    bool active = false; // the command palette's
    QString trigger;
    QString comment;
    QStringList events;
    QString script;
    QJSValue scriptValue; // the command palette's; undefined when loaded

    // The command palette's own prefixes, which no file may take over.
    static const QStringList& reservedTriggers();
    // Splits at commas, dropping empty parts, then trims each part (so a part
    // of blanks stays, as an empty name).
    static QStringList splitEvents(const QString& text);
};
