/*
 * Scans the raw bytes for a quoted key followed by a colon and has parseJson read the literal
 * behind it, so escapes and numbers follow the rules used for whole files. Nesting isn't tracked:
 * the same key in an inner object counts too.
 */
#include "app/JsonSalvage.h"

#include "app/JsonFile.h"

#include <cstring>
#include <optional>

namespace {

bool isOneOf(char c, const char* set)
{
    // strchr also finds a set's terminating zero, so without the first test a zero byte would
    // match every set.
    return c != '\0' && std::strchr(set, c);
}

int skipBlanks(const QByteArray& text, int at)
{
    while (at < text.size() && isOneOf(text.at(at), " \t\r\n"))
        ++at;
    return at;
}

// The literal of a plain value at `at` (a string with its quotes, or a word
// or number); empty when there is none.
QByteArray literalAt(const QByteArray& text, int at)
{
    int end = at;
    if (at < text.size() && text.at(at) == '"') {
        // A backslash skips the next character, so an escaped quote doesn't end the string. Text
        // cut off before the closing quote gives an empty literal.
        for (end = at + 1; end < text.size() && text.at(end) != '"'; ++end) {
            if (text.at(end) == '\\')
                ++end;
        }
        return end < text.size() ? text.mid(at, end - at + 1) : QByteArray();
    }
    while (end < text.size() && !isOneOf(text.at(end), ",}] \t\r\n") && text.at(end) != '\0')
        ++end;
    return text.mid(at, end - at);
}

} // namespace

JsonSalvage::Found JsonSalvage::member(const QByteArray& text, const char* key, Json::Value* value)
{
    // Searched without quotes, so a key with damaged quotes ends as Unreadable, not Absent.
    if (!text.contains(key))
        return Found::Absent;
    const QByteArray quoted = '"' + QByteArray(key) + '"';
    std::optional<Json::Value> found;
    for (int at = text.indexOf(quoted); at >= 0; at = text.indexOf(quoted, at + 1)) {
        const int p = skipBlanks(text, at + quoted.size());
        // The key's text inside some other value names no member.
        if (p >= text.size() || text.at(p) != ':')
            continue;
        const QByteArray literal = literalAt(text, skipBlanks(text, p + 1));
        const Json::Value parsed = literal.isEmpty() ? Json::Value() : parseJson('[' + literal + ']');
        // For 12 the parsed text is [12]. Null counts as convertible to a string, hence its own
        // test. A repeated 12 is accepted, while 12 and then 13 is Unreadable.
        if (!parsed.isArray() || parsed.size() != 1 || !parsed[0].isConvertibleTo(Json::stringValue) ||
            parsed[0].isNull() || (found && *found != parsed[0]))
            return Found::Unreadable;
        found = parsed[0];
    }
    if (!found)
        return Found::Unreadable;
    *value = *found;
    return Found::Recovered;
}
