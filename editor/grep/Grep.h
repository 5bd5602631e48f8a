#pragma once

#include "text/editor/SearchRequest.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class DeluxeRegex;
class GrepReplacement;
class QTextCodec;
struct AsisPattern;
struct CodecDescriptor;

// A find or replace request over files: the search pane's request (find
// text, replace text, options, kind) with the Where text of the folders,
// files and wildcard rules to search and the folder that relative parts of
// it start from. Its text is searched in many encodings, so it keeps, per
// text codec, the find text encoded for the byte search, the compiled
// pattern, and the replace text encoded and parsed. These forms are built at
// the first call and shared by every scanner thread; a lock guards the
// caches. Everything else is set before a run starts and only read during
// it; a run works on its own copy (copyOf), so whoever made the request may
// change or drop it at any time.
class Grep : public SearchRequest {
public:
    // A bit of SearchRequest::status: the request runs over files.
    static constexpr uint8_t InFiles = 0x2;

    Grep();
    ~Grep() override;
    Grep(const Grep&) = delete;
    Grep& operator=(const Grep&) = delete;

    // The fields of a request, without its caches.
    static std::shared_ptr<Grep> copyOf(const SearchRequest& request, const QString& where,
                                        const QString& baseFolder);
    // Whether the request asks for a run over files.
    static bool runsInFiles(const SearchRequest& request);

    // Back to an empty find request; only while no run uses it.
    void clear();

    QString where;
    QString baseFolder;

    // ---- Per codec, built once and shared (any thread)
    // Null when the find text is empty or the codec cannot write it.
    std::shared_ptr<AsisPattern> asisPatternFor(QTextCodec* codec);
    // Null when the find text is empty, cannot be written in the codec or
    // does not compile (errorText tells why). descriptor null: found by the
    // codec's name, UTF-8 when there is none.
    std::shared_ptr<DeluxeRegex> compiledPatternFor(QTextCodec* codec, const CodecDescriptor* descriptor);
    // Whether text in the codec needs the regex engine rather than the byte search.
    bool needsRegexEngineFor(QTextCodec* codec);
    // The runs of ASCII bytes every match holds, for ruling out files before
    // their encoding is known: the find text, or for a regular expression
    // the runs requiredLiterals finds, the one likely rarest first. Only runs
    // that are all ASCII and, when case is ignored, that no character outside
    // ASCII can stand in (in any encoding: one that folds to a stretch of
    // the find text, or to a letter of a run), so that every match in an
    // encoding that writes ASCII as itself holds those bytes or their other
    // case. Empty when there are none.
    std::vector<std::shared_ptr<AsisPattern>> asciiPrefilters();
    // The likely rarest run where only characters outside ASCII keep the
    // runs from being prefilters: case is ignored and some of them fold to
    // their letters (the long s, the Kelvin sign, ligatures). It rules out a
    // file whose bytes are all ASCII, and nothing else.
    std::shared_ptr<AsisPattern> asciiTextPrefilter();
    // The prefilters again, for a regular expression whose matches keep to
    // their line (matchesMayCrossLines is false): only lines that hold every
    // one can hold a match.
    std::vector<std::shared_ptr<AsisPattern>> lineFilters();
    // Whether a match may reach over a line end: a find text only holds one
    // where it is written in it, and a regular expression must name one
    // (namesLineEnd); else matches keep to their line, as line by line.
    bool matchesMayCrossLines() const;
    // Whether each line is searched as a text of its own: a regular
    // expression whose matches keep to their line but whose classes (\s, a
    // negated class, a dot) could take a line end in the engine. Searched
    // whole, every start that fails on its line would be tried against the
    // lines after it, and a file would cost the square of its length.
    bool searchesLineByLine() const;
    // The replace text in the codec, as typed (literal mode).
    QByteArray encodedReplacementFor(QTextCodec* codec);
    // The parsed replace text; regex resolves group names.
    std::shared_ptr<const GrepReplacement> replacementFor(QTextCodec* codec, const std::shared_ptr<DeluxeRegex>& regex);

    // The engine's message when the pattern last failed to compile.
    QString errorText() const;
    // The shortest text a match can be, so that smaller files are skipped:
    // the find text's length in UTF-16 code units, or for a regex the
    // minimum PCRE2 reports for it (0 when PCRE2 rejects it).
    int64_t minimumLength() const;

private:
    void knowPrefiltersLocked();

    mutable std::mutex lock_;
    QHash<QTextCodec*, std::shared_ptr<AsisPattern>> asisPatterns_;
    QHash<QTextCodec*, std::shared_ptr<DeluxeRegex>> compiledPatterns_;
    QHash<QTextCodec*, QByteArray> encodedReplacements_;
    QHash<QTextCodec*, std::shared_ptr<const GrepReplacement>> replacements_;
    std::vector<std::shared_ptr<AsisPattern>> prefilters_;
    std::shared_ptr<AsisPattern> asciiTextPrefilter_;
    std::vector<std::shared_ptr<AsisPattern>> lineFilters_;
    bool prefilterKnown_ = false;
    QString errorText_;
};
