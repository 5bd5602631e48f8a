#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class DeluxeRegex;
class QTextCodec;
struct CodecDescriptor;
struct EncodedPattern;

// One find or replace request over a view's text: the search text, the
// replacement, the options and kind, and what a run reports back (count,
// status bits, a message). The search pane's find request builds on it; the
// editor core only reads the fields and the per-codec forms below and writes
// the results. The forms are built on first use and kept until the text, the
// replacement, the options or the codec change. GUI thread only.
class SearchRequest {
public:
    enum Option : int32_t {
        RegularExpression = 0x1,
        CaseSensitive = 0x2,
        WholeWord = 0x4,
        Incremental = 0x8,
        InSelection = 0x10,
        WrapAround = 0x20,
        Context = 0x40,
    };
    enum Kind : uint8_t { FindPrevious = 0, FindNext = 1, FindAll = 2, Replace = 3, ReplaceAll = 4, PreviewAll = 5 };
    // Paused: a search of the run went past the GUI thread's share of steps
    // (pauseSteps) and waits in the editor (Editor::pausedSearch).
    enum StatusBit : uint8_t { Wrapped = 0x4, Paused = 0x8 };

    // The message a run leaves when a search gave up on its step budget.
    static const char* const kLimitExceeded;
    // The message of a run whose search was stopped (by the person, or by an edit).
    static const char* const kStopped;
    // The GUI thread's share: the steps a search of a run that may pause
    // spends before it pauses.
    static constexpr uint64_t kPauseSteps = 200000;

    SearchRequest() = default;
    SearchRequest(const QString& pattern, int32_t options, uint8_t kind = FindNext);
    virtual ~SearchRequest();

    QString pattern;
    QString replacement;
    int32_t options = 0;
    uint8_t kind = FindNext;
    uint8_t status = 0;
    int32_t count = 0;
    // Whether a long search may pause the run (the view then runs it off the
    // GUI thread), and after how many steps; without it the run searches to
    // the end of the step budget where it is.
    bool mayPause = false;
    uint64_t pauseSteps = kPauseSteps;
    // Empty after a run that went as asked; otherwise why it stopped early or
    // could not start (a pattern that does not compile, "limit exceeded").
    QString message;

    // The pattern compiled for text in the codec (regex syntax with the
    // regular-expression option, literal otherwise, case and whole-word
    // options applied); null when it is empty, unencodable or does not
    // compile (then message says why).
    std::shared_ptr<DeluxeRegex> compiledPattern(QTextCodec* codec, const CodecDescriptor* descriptor);
    // The search text encoded in the codec for the byte search; null when it
    // is empty or the codec cannot encode it.
    std::shared_ptr<EncodedPattern> encodedPattern(QTextCodec* codec);
    // Whether text in the codec must be searched with the compiled pattern.
    bool needsRegexEngine(QTextCodec* codec);

    // The replacement for one match in the codec. With the regular-expression
    // option, escapes (\n \t \r \\ \$) are turned into their bytes and group
    // references (\0..\9, $0..$9, ${N}) take the bytes that group(N) answers
    // (start and end of group N, negative when it took no part); text(start,
    // end) reads the subject.
    QByteArray expandedReplacement(QTextCodec* codec, const std::function<bool(int, int64_t*, int64_t*)>& group,
                                   const std::function<QByteArray(int64_t, int64_t)>& text);
    // Whether the replacement refers to groups at all.
    bool replacementHasReferences(QTextCodec* codec);

private:
    struct Reference {
        int32_t offset;
        int32_t group;
    };
    void refreshForms(QTextCodec* codec);
    void parseReplacement();

    // What the cached forms were built from.
    QTextCodec* formsCodec_ = nullptr;
    QString formsPattern_;
    QString formsReplacement_;
    int32_t formsOptions_ = -1;
    bool encodedBuilt_ = false;
    bool compiledBuilt_ = false;
    bool replacementBuilt_ = false;
    std::shared_ptr<EncodedPattern> encoded_;
    std::shared_ptr<DeluxeRegex> compiled_;
    QString compileError_;
    QByteArray replacementBytes_;
    std::vector<Reference> references_;
};

#include <QMetaType>
#include <QSharedPointer>

// Find messages take the request as this handle and write the results into it.
Q_DECLARE_METATYPE(QSharedPointer<SearchRequest>)
// Highlight messages take a compiled pattern as this handle (null: none).
Q_DECLARE_METATYPE(std::shared_ptr<DeluxeRegex>)
