#pragma once

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <map>
#include <memory>

namespace Json {
class Value;
}
class InputPattern;
class ByteSet;

// One terminal type read from a ".term" file: the device-attribute replies,
// the input pattern that splits received bytes into commands, and the key
// tables. Read-only once loaded; shared by every commander of that type.
class TermDefinition {
public:
    enum Family { Other = 0, Ansi = 1, Vt = 2, Xterm = 3 };

    TermDefinition();
    ~TermDefinition();
    TermDefinition(const TermDefinition&) = delete;
    TermDefinition& operator=(const TermDefinition&) = delete;

    // Reads one file; null when it cannot be read as JSON.
    static std::unique_ptr<TermDefinition> load(const QString& path, const QString& baseName);
    // The definition without name, replies, keys or pattern: every byte is text.
    static const TermDefinition* builtin();

    // Compiles "match" behind the "refs" sub-patterns; null when empty or rejected.
    static std::unique_ptr<InputPattern> compilePatternWithRefs(const QByteArray& match, const Json::Value& refs);

    void setName(const QByteArray& name);
    // The level of the type: vtNNN gives NNN / 100, xterm 4, others -1.
    int level() const;

    QList<QByteArray> deviceAttributes;
    std::map<uint16_t, QByteArray> normalKeys;
    std::map<uint16_t, QByteArray> applicationKeys;
    QByteArray name;
    int family = Other;
    std::unique_ptr<InputPattern> pattern;
    std::unique_ptr<ByteSet> startBytes;

private:
    void readOutputKeys(const Json::Value& output, const char* mode);
};
