#pragma once

#include "text/document/DocumentTokenClasses.h"

#include <QHash>

#include <atomic>
#include <cstdint>
#include <memory>

class Document;
class Uint8RunStyles;

namespace Lang {

class Language;
class LexingDriver;

// The class byte of every byte of a document: bits 0-4 the index of its
// language in the document language's dependency list, bits 5-6 its lexical
// kind (0 not yet classified, 1 other, 2 comment, 3 string), bit 7 a line
// continuation (the character that ends a line, and the line end after it).
// Built in the lexer task right after the lexer, from its scope words; read
// by the completion, fold, outline, indentation and pair passes that follow,
// and by searches that read comments and strings as blanks.
//
// Also keeps the language runs (language index per position) while the
// language embeds others. Every locked operation takes the store's lock for
// itself alone; the document shifts the class runs on edits while the tasks
// are stopped.
class TokenClassStore : public DocumentTokenClasses {
public:
    enum Kind : uint8_t { Unclassified = 0, Other = 1, Comment = 2, String = 3 };
    static constexpr uint8_t ContinuationBit = 0x80;
    // Neighbouring style runs of one class join into fills of at most this length.
    static constexpr int64_t FillLength = 0xA000;

    TokenClassStore(Language& language, Document& document, ::LexingDriver* lexer);
    ~TokenClassStore() override;

    // Work is left: text not yet classified, or a cancelled step to resume.
    bool prepare() override;
    // One step of the lexer task: classifies what is left, rebuilds the
    // language runs and marks the continued lines; a cancelled step sets the
    // pending flag and the next one resumes.
    void classify(const std::atomic<uint8_t>& cancel) override;
    void classifyAhead(int64_t start, int64_t end, const std::atomic<uint8_t>& cancel) override;
    int64_t marksOwedFrom() const override { return owedFrom_ <= owedTo_ ? owedFrom_ : INT64_MAX; }
    void insertSpace(int64_t position, int64_t length) override;
    void deleteRange(int64_t position, int64_t length) override;

    // The class runs the last classification looked at (for tests and benchmarks).
    int64_t runsWalkedLastStep() const { return runsWalked_; }

    Language& language() const { return language_; }
    Document& document() const { return document_; }

    uint8_t classRunAt(int64_t position, int64_t* start, int64_t* end) const
    {
        return runAt(position, start, end);
    }
    // Language runs: one run of index 0 over the whole text when the
    // language embeds no other languages.
    uint8_t classAt(int32_t languageRun) const;
    int32_t languageRunCount() const;
    int32_t languageRunFromPosition(int64_t position) const;
    int64_t languageRunStart(int32_t languageRun) const;
    int64_t languageRunEnd(int32_t languageRun) const;
    // The language index at a position.
    uint8_t languageIndexAt(int64_t position) const { return classAt(languageRunFromPosition(position)); }
    // The lexer's style runs (one run over the whole text without a lexer).
    int32_t styleRunFromPosition(int64_t position) const;
    int64_t styleRunStart(int32_t run) const;
    int64_t styleRunEnd(int32_t run) const;
    uint32_t styleOfRun(int32_t run) const;
    // The style run holding a position in one look: its index, end and scope word.
    uint32_t styleRunAt(int64_t position, int32_t* run, int64_t* end) const;
    // A run's end and scope word in one look: the passes walk the runs side by
    // side with the lexer's lock, and a scan that asked for the word at every
    // byte kept that lock busy for the typing thread.
    uint32_t styleOfRun(int32_t run, int64_t* end) const;

private:
    struct StyleClass {
        uint8_t languageIndex = 0;
        uint8_t kind = Other;
    };
    struct PendingFill {
        int64_t start = 0;
        int64_t end = 0;
        StyleClass style;
        bool active = false;
    };

    bool classifyTo(int64_t end, const std::atomic<uint8_t>& cancel);
    bool classifyStyleRuns(int64_t start, int64_t end, int64_t target, const std::atomic<uint8_t>& cancel);
    void writeFill(PendingFill& fill);
    StyleClass classOfWord(uint32_t word);
    bool buildLanguageRuns(const std::atomic<uint8_t>& cancel);
    bool markContinuations(const std::atomic<uint8_t>& cancel);
    bool markSpan(int64_t from, int64_t to, const std::atomic<uint8_t>& cancel, int64_t* stoppedAt);
    bool markContinuationsOfRun(int64_t start, int64_t end, char continuation, const std::atomic<uint8_t>& cancel,
                                int64_t* stoppedAt);
    void owe(int64_t from, int64_t to);
    bool cancelled(const std::atomic<uint8_t>& cancel);
    LexingDriver* ownDriver() const;

    Language& language_;
    Document& document_;
    std::unique_ptr<Uint8RunStyles> languageRuns_;
    QHash<uint32_t, StyleClass> wordClasses_;
    // The main grammar's scope epoch the word classes were made in.
    uint32_t wordClassesEpoch_ = 0;
    // The stretch whose classes this step rewrote.
    int64_t marksFrom_ = INT64_MAX;
    int64_t marksTo_ = -1;
    // What stopped walks left unmarked (at first the whole text), moved with
    // the edits since.
    int64_t owedFrom_ = 0;
    int64_t owedTo_ = INT64_MAX;
    int64_t runsWalked_ = 0;
};

} // namespace Lang
