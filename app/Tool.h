#pragma once

#include <json/value.h>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// One external tool as its definition file gives it: a copy of the tool's JSON
// object, shared by pointer between the tools list and the tool runner. Read
// from the GUI thread only.
class Tool {
public:
    // Replaces the $(Name) references of one text (a VariableExpander in the program).
    using Expander = std::function<QString(const QString& text)>;

    explicit Tool(Json::Value object);

    // A member from the "linux" sub-object when it gives a non-null value
    // there, else from the tool object. Numbers and booleans read as their
    // text; absent members, arrays and objects as empty text.
    QString stringValue(const char* key) const;
    QStringList stringListValue(const char* key) const;

    // "name", else "command".
    QString name() const;
    QString scheme() const { return stringValue("scheme"); }
    // The name, " - " and the scheme when there is one, without the mnemonic.
    QString displayName() const;
    // "shortcut" as key-map keys: a key sequence as the toolkit writes it
    // ("F6", "Ctrl+K, Ctrl+T") gets its keys in angle brackets, as a menu
    // shows it; a text that has them already is a key-map pattern and stays.
    QString shortcutKeys() const;

    // The program and its arguments, each expanded on its own. No shell ever
    // reads them: a value with blanks, quotes or ";" stays one argument, and a
    // program whose expansion holds blanks stays one program path. Empty when
    // the command expands to nothing.
    QStringList commandLine(const Expander& expand) const;
    // "NAME=value" entries, each expanded on its own.
    QStringList environment(const Expander& expand) const;

    // One text for each member that the reads above cannot take as it
    // stands: text given as an array or an object, a list that is no array or
    // holds arrays or objects, a "linux" member that is no object. Each such
    // member reads as empty (the "linux" member is ignored).
    QStringList typeProblems() const;

    const Json::Value& object() const { return object_; }

private:
    const Json::Value* member(const char* key) const;

    Json::Value object_;
};

// Removes a mnemonic marker from UTF-8 text in place: a group "(&x)" whole when
// there is one, else the first "&". Returns the marked character, or 0 when
// there was no marker (the text is then unchanged).
char takeMnemonic(QByteArray& text);
QString withoutMnemonic(const QString& text);
