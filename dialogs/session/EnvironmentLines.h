#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The environment variables of a shell session as "process.environment"
// stores them: one "name=value" line each, ended by a line feed. The name ends
// at the first "=", so a value may hold "=" (and blanks) itself, as the shell
// transport reads it. Lines that name no variable are carried along verbatim,
// so that editing the table never loses one.
class EnvironmentLines {
public:
    struct Variable {
        QString name;
        QString value;
    };
    struct Parsed {
        QList<Variable> variables;
        QStringList kept; // non-empty lines without "=" or without a name
    };

    static Parsed parse(const QString& text);
    // Every variable, then every kept line, each ended by a line feed.
    static QString format(const QList<Variable>& variables, const QStringList& kept);
};
