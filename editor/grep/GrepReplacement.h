#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QTextCodec;
namespace RegexEngine {
struct re_pattern_buffer;
}

// A replace text made ready for one file encoding: its literal bytes, and
// the places where the texts of the match's groups go. With regular
// expressions the text may hold escapes (\n, \t, \u20AC... also written with
// "$") and group references ($1, \1, ${12}, ${name}); "\\" and "\$" stand
// for the character itself. For UTF-16 and UTF-32 the template is held in
// UTF-8 and the finished text converted at the end. Immutable once made.
class GrepReplacement {
public:
    // regex: the compiled find pattern whose group names references may
    // use; null in literal mode, where the text is taken as it stands.
    static std::shared_ptr<GrepReplacement> parse(const QString& text, bool regexMode, QTextCodec* codec,
                                                  RegexEngine::re_pattern_buffer* regex);

    bool reencodes() const { return reencode_; }
    bool hasReferences() const { return !references_.empty(); }
    const QByteArray& bytes() const { return bytes_; }

    // The replacement for one match. group(number, &start, &end) tells
    // where a group of the match lies (false when the match has no such
    // group; a start below 0 when it took no part); text(start, end) gives
    // its bytes (in UTF-8 when reencodes()). The answer is in the codec.
    QByteArray expand(const std::function<bool(int, int64_t*, int64_t*)>& group,
                      const std::function<QByteArray(int64_t, int64_t)>& text) const;

private:
    struct Reference {
        int offset = 0;
        // The groups the reference may stand for: one number, or those of a
        // name several groups share, of which the last that took part wins.
        std::vector<int> groups;
    };

    QTextCodec* codec_ = nullptr;
    bool reencode_ = false;
    QByteArray bytes_;
    std::vector<Reference> references_;
};
