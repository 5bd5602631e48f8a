#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <string>
#include <utility>
#include <vector>

struct pcre2_real_code_8;
namespace Pcre2 {
class JitContext;
}

// The pattern of a key-map entry: its key units read as a regular expression
// that must cover the whole typed sequence, or may stop short where the
// sequence ends while the pattern could go on. Every match runs under the
// step and depth limits of the match context it is given, so that a pattern
// that backtracks without bound ends as a limit hit instead of holding the
// GUI thread. Immutable once built; GUI thread only.
class KeyPattern {
public:
    enum Result { NoMatch, Partial, Complete, LimitHit };
    // Name and matched units of each named group that took part in a match.
    using Groups = std::vector<std::pair<QString, QString>>;

    // Null when the units are no pattern.
    static std::unique_ptr<KeyPattern> compile(const QString& units);
    ~KeyPattern();
    KeyPattern(const KeyPattern&) = delete;
    KeyPattern& operator=(const KeyPattern&) = delete;

    // Offset pairs a match context needs for the groups of this pattern.
    int pairCount() const { return captureCount_ + 1; }
    // Empty matches never count. After a complete match, groups (when given)
    // holds the named groups.
    Result match(const QString& units, Pcre2::JitContext& context, Groups* groups = nullptr) const;

private:
    KeyPattern(pcre2_real_code_8* code);

    pcre2_real_code_8* code_;
    bool hasJit_ = false;
    int captureCount_ = 0;
    std::vector<std::pair<std::string, int>> names_;
};
