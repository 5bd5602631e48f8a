#pragma once

#include <QByteArray>

#include <map>
#include <string>
#include <memory>

class DeluxeRegex;
namespace Json {
class Value;
}

// The pattern helpers of grammar files: fragment references, compilation
// with the ASCII descriptor first and UTF-8 second (UTF-8 first for patterns
// with character classes, which grammars read as Unicode), and the probes
// for back-references and \G.

// Plain captures, CR LF line ends, and word boundaries of ASCII words.
constexpr unsigned GrammarRegexOptions = 0x48100;

// Empty when the pattern compiles with neither descriptor (the engine's
// message then in error, when given).
std::shared_ptr<DeluxeRegex> compileGrammarRegex(const QByteArray& text, unsigned options,
                                                 std::string* error = nullptr);
std::shared_ptr<DeluxeRegex> compileRulePattern(const QByteArray& text, const std::map<QByteArray, QByteArray>& refs,
                                                unsigned options, std::string* error = nullptr);
// Defines every fragment the pattern calls with \g<name> or \k<name>, and
// those they call in turn, once each, as a group repeated zero times before it.
QByteArray rewritePatternRefs(const QByteArray& text, const std::map<QByteArray, QByteArray>& refs);
// "name" -> "match" of each element; the first of equal names stays. Elements
// of another shape are skipped with a diagnostic line naming the file.
void readGrammarRefs(const Json::Value& array, std::map<QByteArray, QByteArray>* refs, const QString& file);

// A backslash and a digit not escaped by another backslash.
bool patternHasBackReference(const QByteArray& text);
// A backslash and G not escaped by another backslash.
bool patternHasGAnchor(const QByteArray& text);
