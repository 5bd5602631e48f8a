/*
 * Prepares the pattern texts of a grammar and compiles them. For a rule pattern, definitions of
 * the shared fragments it calls are put in front, and the result is compiled with a codec chosen
 * from the classes it uses. The fragments come from the map that readGrammarRefs fills, so that
 * has to happen before patterns calling them are compiled. The pattern tests at the end inspect
 * text without compiling it.
 */
#include "lang/grammar/GrammarPatterns.h"

#include "lang/grammar/GrammarDiagnostics.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"

#include <json/value.h>

#include <cstring>
#include <set>
#include <string>

namespace {

// Applies the test to a character after an odd run of backslashes, that is, to an escape letter.
// In "\d" the run is 1 and d is tested; in "\\d" it is 2, a literal backslash followed by a plain
// d.
template <typename Test>
bool hasUnescaped(const QByteArray& text, Test test)
{
    int backslashes = 0;
    for (const char c : text) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if ((backslashes & 1) && test(c))
            return true;
        backslashes = 0;
    }
    return false;
}

// Bytes from 0x80 up count, so a name in UTF-8 is not cut inside a character.
bool isWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           static_cast<unsigned char>(c) >= 0x80;
}

// The names of "\g<name...>" and "\k<name...>" in the text, in order.
std::vector<QByteArray> calledFragments(const QByteArray& text)
{
    std::vector<QByteArray> names;
    for (int i = 0; i + 3 < text.size(); ++i) {
        if (text[i] != '\\' || (text[i + 1] != 'g' && text[i + 1] != 'k') || text[i + 2] != '<')
            continue;
        // The name ends at the first other byte, so "\g<str-1>" gives "str", and "\g<-1>" gives no
        // name.
        int end = i + 3;
        while (end < text.size() && isWordByte(text[end]))
            ++end;
        if (end == i + 3 || text.indexOf('>', end) < 0)
            continue;
        names.push_back(text.mid(i + 3, end - i - 3));
        i = text.indexOf('>', end);
    }
    return names;
}

// Whether the pattern has a class whose members outside ASCII count: "\w",
// "\s", "\d" and their negations, POSIX brackets and properties. Grammars
// read them as Unicode ("def größe(x):" names a function), so such a pattern
// reads its text as UTF-8 characters.
bool readsUnicodeClasses(const QByteArray& text)
{
    // strchr also finds the terminating zero of its list, so a zero byte has to be excluded.
    return hasUnescaped(text, [](char c) { return strchr("wWsSdDpP", c) != nullptr && c != '\0'; })
           || text.contains("[:");
}

} // namespace

std::shared_ptr<DeluxeRegex> compileGrammarRegex(const QByteArray& text, unsigned options, std::string* error)
{
    const std::string pattern(text.constData(), static_cast<size_t>(text.size()));
    const bool unicode = readsUnicodeClasses(text);
    std::string message;
    if (auto regex = DeluxeRegex::create(pattern, options, unicode ? &CodecUtf8 : &CodecUsAscii, &message))
        return regex;
    // The other codec gets a second try. If that fails too, its message is the one reported.
    message.clear();
    auto regex = DeluxeRegex::create(pattern, options, unicode ? &CodecUsAscii : &CodecUtf8, &message);
    if (!regex && error)
        *error = message;
    return regex;
}

QByteArray rewritePatternRefs(const QByteArray& text, const std::map<QByteArray, QByteArray>& refs)
{
    QByteArray out;
    // Names already handled are remembered, which ends the loop even when fragments call each
    // other in a circle.
    std::set<QByteArray> seen;
    QByteArray scan = text;
    for (;;) {
        bool added = false;
        for (const QByteArray& name : calledFragments(scan)) {
            if (!seen.insert(name).second)
                continue;
            added = true;
            const auto found = refs.find(name);
            // The {0} defines the group without matching anything. If a is "x\g<b>" and b is "y",
            // the text "\g<a>" becomes "(?<a>x\g<b>){0}(?<b>y){0}\g<a>": the second pass finds b
            // inside a. Unknown names add nothing.
            if (found != refs.end())
                out += "(?<" + name + ">" + found->second + "){0}";
        }
        if (!added)
            break;
        scan = out;
    }
    return out + text;
}

std::shared_ptr<DeluxeRegex> compileRulePattern(const QByteArray& text, const std::map<QByteArray, QByteArray>& refs,
                                                unsigned options, std::string* error)
{
    return compileGrammarRegex(refs.empty() ? text : rewritePatternRefs(text, refs), options, error);
}

void readGrammarRefs(const Json::Value& array, std::map<QByteArray, QByteArray>* refs, const QString& file)
{
    // An absent list is normal and gives no diagnostic.
    if (array.isNull())
        return;
    if (!array.isArray()) {
        grammarDiagnostic(file, "\"refs\" is not an array; ignored");
        return;
    }
    for (Json::ArrayIndex i = 0; i < array.size(); ++i) {
        const Json::Value& element = array[i];
        const Json::Value* name = element.isObject() ? element.find("name", "name" + 4) : nullptr;
        const Json::Value* match = element.isObject() ? element.find("match", "match" + 5) : nullptr;
        if (!element.isObject() || (name && !name->isString()) || (match && !match->isString())) {
            grammarDiagnostic(file, "an element of \"refs\" is not an object of strings; dropped");
            continue;
        }
        const QByteArray key = name ? QByteArray::fromStdString(name->asString()) : QByteArray();
        const QByteArray value = match ? QByteArray::fromStdString(match->asString()) : QByteArray();
        // emplace keeps the first definition of a name; later duplicates are ignored.
        refs->emplace(key, value);
    }
}

// Any escaped digit counts, "\0" included; a named reference such as "\k<x>" does not.
bool patternHasBackReference(const QByteArray& text)
{
    return hasUnescaped(text, [](char c) { return c >= '0' && c <= '9'; });
}

bool patternHasGAnchor(const QByteArray& text)
{
    return hasUnescaped(text, [](char c) { return c == 'G'; });
}
