/*
 * Reads an external tool's settings from its JSON object at each call, with nothing cached. Name,
 * shortcut, command line and environment go through stringValue or stringListValue, which find the
 * value with member() and turn it into text with toolScalarText. A value of the wrong type comes
 * out empty instead of failing the read; typeProblems walks the same object separately to report
 * such values. The mnemonic functions at the end work on any text and serve displayName.
 */
#include "app/Tool.h"

#include <QKeySequence>
#include <QLocale>

#include <cstring>
#include <utility>

Tool::Tool(Json::Value object)
    : object_(std::move(object))
{
}

const Json::Value* Tool::member(const char* key) const
{
    // jsoncpp's find accepts only an object or null, so a definition of another type stops here
    // and reads as having no members.
    if (!object_.isObject())
        return nullptr;
    const char* keyEnd = key + std::strlen(key);
    static constexpr char platformKey[] = "linux";
    const Json::Value* platform = object_.find(platformKey, platformKey + sizeof platformKey - 1);
    if (platform && platform->isObject()) {
        const Json::Value* value = platform->find(key, keyEnd);
        // A null under "linux" falls through to the general value, while an empty string counts as
        // a value and hides it. With "command" as "a" outside and "b" under "linux", the result is
        // "b".
        if (value && !value->isNull())
            return value;
    }
    return object_.find(key, keyEnd);
}

namespace {

// Numbers and booleans stand for their text, as a person who writes 30 for an
// argument means "30"; arrays and objects have no text form and read as empty.
QString toolScalarText(const Json::Value& value)
{
    switch (value.type()) {
    case Json::stringValue:
        return QString::fromStdString(value.asString());
    case Json::intValue:
        return QString::number(value.asInt64());
    case Json::uintValue:
        return QString::number(value.asUInt64());
    case Json::realValue:
        // The shortest form that reads back as the same number, so 0.1 gives "0.1".
        return QString::number(value.asDouble(), 'g', QLocale::FloatingPointShortest);
    case Json::booleanValue:
        return value.asBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return {};
    }
}

// The members read as text, and those read as lists of texts.
const char* const kToolTextMembers[] = {"name", "command", "workingDirectory", "stdin", "stdinEncoding", "stdout",
                                        "stdoutEncoding", "sound", "description", "shortcut", "save"};
const char* const kToolListMembers[] = {"arguments", "environment", "matchs"};

bool toolHasNoText(const Json::Value& value)
{
    return value.isArray() || value.isObject();
}

void collectToolTypeProblems(const Json::Value& object, const QString& prefix, QStringList& problems)
{
    const auto find = [&object](const char* key) { return object.find(key, key + std::strlen(key)); };
    for (const char* key : kToolTextMembers) {
        const Json::Value* value = find(key);
        if (value && toolHasNoText(*value))
            problems.append(QStringLiteral("\"%1%2\" is no text and reads as empty").arg(prefix, QLatin1String(key)));
    }
    for (const char* key : kToolListMembers) {
        const Json::Value* value = find(key);
        // A null list reads the same as an absent one, so it is not reported.
        if (!value || value->isNull())
            continue;
        if (!value->isArray()) {
            problems.append(QStringLiteral("\"%1%2\" is no list and reads as empty").arg(prefix, QLatin1String(key)));
            continue;
        }
        QStringList entries;
        for (Json::ArrayIndex i = 0; i < value->size(); ++i) {
            // Entries are counted from 1 for the reader: ["a", {}, []] reports "2, 3".
            if (toolHasNoText((*value)[i]))
                entries.append(QString::number(i + 1));
        }
        if (!entries.isEmpty())
            problems.append(QStringLiteral("\"%1%2\": entries %3 are no text and read as empty")
                                .arg(prefix, QLatin1String(key), entries.join(QStringLiteral(", "))));
    }
}

} // namespace

QStringList Tool::typeProblems() const
{
    QStringList problems;
    if (!object_.isObject())
        return problems;
    // Both levels are checked, even where a "linux" member hides the general one; the prefix in
    // the message tells them apart.
    collectToolTypeProblems(object_, QString(), problems);
    static constexpr char platformKey[] = "linux";
    const Json::Value* platform = object_.find(platformKey, platformKey + sizeof platformKey - 1);
    if (platform && platform->isObject())
        collectToolTypeProblems(*platform, QStringLiteral("linux."), problems);
    else if (platform && !platform->isNull())
        problems.append(QStringLiteral("\"linux\" is no object and is ignored"));
    return problems;
}

QString Tool::stringValue(const char* key) const
{
    const Json::Value* value = member(key);
    return value ? toolScalarText(*value) : QString();
}

QStringList Tool::stringListValue(const char* key) const
{
    QStringList list;
    const Json::Value* value = member(key);
    // member() has already chosen between the levels, so a "linux" value that is no array gives an
    // empty list even when the general member is an array.
    if (!value || !value->isArray())
        return list;
    // Elements without a text form stay in as empty entries, which keeps the positions of the
    // others: ["a", [], 30] gives "a", "" and "30".
    for (const Json::Value& element : *value)
        list.append(toolScalarText(element));
    return list;
}

QString Tool::name() const
{
    const QString named = stringValue("name");
    return named.isEmpty() ? stringValue("command") : named;
}

QString Tool::displayName() const
{
    QString shown = name();
    const QString toolScheme = scheme();
    if (!toolScheme.isEmpty())
        shown += " - " + toolScheme;
    return withoutMnemonic(shown);
}

QString Tool::shortcutKeys() const
{
    const QString text = stringValue("shortcut").trimmed();
    if (text.isEmpty() || text.contains(QLatin1Char('<')))
        return text;
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty())
        return text;
    QString keys;
    // One pass for each key combination: "Ctrl+K, Ctrl+T" holds two and becomes
    // "<Ctrl+K><Ctrl+T>".
    for (int i = 0; i < sequence.count(); ++i)
        keys += QLatin1Char('<') + QKeySequence(sequence[i]).toString(QKeySequence::PortableText) + QLatin1Char('>');
    return keys;
}

QStringList Tool::commandLine(const Expander& expand) const
{
    // The expander must hold a callable, since calling an empty std::function throws.
    const QString program = expand(stringValue("command"));
    if (program.isEmpty())
        return {};
    QStringList line{program};
    for (const QString& argument : stringListValue("arguments"))
        line.append(expand(argument));
    return line;
}

QStringList Tool::environment(const Expander& expand) const
{
    QStringList entries;
    for (const QString& entry : stringListValue("environment"))
        entries.append(expand(entry));
    return entries;
}

char takeMnemonic(QByteArray& text)
{
    // The group is looked for first because removing only the "&" from "Save(&S)" would leave
    // "Save(S)"; this way the text becomes "Save" and 'S' is returned.
    for (int i = 0; i + 3 < text.size(); ++i) {
        if (text[i] == '(' && text[i + 1] == '&' && text[i + 3] == ')') {
            const char marked = text[i + 2];
            text.remove(i, 4);
            return marked;
        }
    }
    const int ampersand = text.indexOf('&');
    if (ampersand < 0)
        return 0;
    const char marked = ampersand + 1 < text.size() ? text[ampersand + 1] : '\0';
    text.remove(ampersand, 1);
    return marked;
}

QString withoutMnemonic(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    takeMnemonic(bytes);
    return QString::fromUtf8(bytes);
}
