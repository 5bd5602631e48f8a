#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>

class DeluxeRegex;
namespace Json {
class Value;
}
namespace Lang {
class Lexer;
}

// Turns the rule objects of one ".lexer" file into rules of its grammar and
// of the GrammarRuleTable. A member of the wrong JSON type drops the element
// that holds it, with a diagnostic line; nothing throws. Runs under the
// loader mutex.
class GrammarFileReader {
public:
    GrammarFileReader(Lang::Lexer* grammar, const QString& file);

    // Registers the rule under the key and returns the key by which its
    // parent finds it: the include reference for an include, empty for an
    // element that was dropped for its shape.
    QByteArray parseRule(const Json::Value& value, const QByteArray& key);

    // "^" and the next value of the process-wide counter of anonymous rules.
    static QByteArray nextRuleName();

private:
    bool readCaptures(const Json::Value& object, const char* key, const char* fallback,
                      std::vector<std::pair<int32_t, QByteArray>>* out);
    void drop(const QByteArray& key, const QString& why) const;

    Lang::Lexer* grammar_;
    QString file_;
    // Begin patterns by text: rules with the same pattern share one regex, so
    // that linking can tell them apart from the rest by identity.
    std::map<QByteArray, std::shared_ptr<DeluxeRegex>> beginRegexes_;
};
