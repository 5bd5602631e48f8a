/*
 * Turns the find and replace text of a request into the forms that searching threads need, each
 * built when it is first asked for and then kept. The getters share one pattern: take the single
 * lock, look in the table, and on a miss build the form with the lock still held, so threads
 * asking at the same moment wait for one result. A failed build is stored like any other and not
 * tried again. Tables are keyed by codec alone, so the texts and options must be final before the
 * first getter runs.
 */
#include "editor/grep/Grep.h"

#include "editor/TextEncodings.h"
#include "editor/grep/AsisPattern.h"
#include "editor/grep/CodecText.h"
#include "editor/grep/GrepReplacement.h"
#include "editor/grep/RequiredLiteral.h"
#include "text/document/AsciiFoldingCharacters.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/DeluxeRegex.h"
#include "text/regex/Pcre2Pattern.h"

#include <QTextCodec>

#include <algorithm>

namespace {

// PCRE2 multi-line, no automatic capture: how the minimum length is asked.
constexpr uint32_t kMinimumLengthOptions = 0x2400;

} // namespace

Grep::Grep() = default;

Grep::~Grep() = default;

std::shared_ptr<Grep> Grep::copyOf(const SearchRequest& request, const QString& whereText, const QString& base)
{
    // Message, count and the tables stay as a new object has them, so forms built for another text
    // cannot reach the run.
    auto copy = std::make_shared<Grep>();
    copy->pattern = request.pattern;
    copy->replacement = request.replacement;
    copy->options = request.options;
    copy->kind = request.kind;
    copy->status = request.status;
    copy->where = whereText;
    copy->baseFolder = base;
    return copy;
}

bool Grep::runsInFiles(const SearchRequest& request)
{
    // The range test rests on the order of the kinds: one inserted between FindAll and PreviewAll
    // would count as a run over files.
    return (request.status & InFiles) && request.kind >= FindAll && request.kind <= PreviewAll;
}

void Grep::clear()
{
    options = 0;
    kind = FindNext;
    pattern.clear();
    replacement.clear();
    where.clear();
    baseFolder.clear();
    status = 0;
    count = 0;
    message.clear();
    // These forms belong to the old text but carry only the codec as key; left in place, they
    // would answer for the next pattern.
    asisPatterns_.clear();
    compiledPatterns_.clear();
    encodedReplacements_.clear();
    replacements_.clear();
    prefilters_.clear();
    asciiTextPrefilter_.reset();
    lineFilters_.clear();
    // Must fall together with the lists, or their emptiness would pass for the next pattern's
    // answer.
    prefilterKnown_ = false;
    errorText_.clear();
}

std::shared_ptr<AsisPattern> Grep::asisPatternFor(QTextCodec* codec)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = asisPatterns_.constFind(codec);
    if (found != asisPatterns_.constEnd())
        return *found;
    const auto made = AsisPattern::create(pattern, codec, (options & CaseSensitive) != 0);
    asisPatterns_.insert(codec, made);
    return made;
}

std::shared_ptr<DeluxeRegex> Grep::compiledPatternFor(QTextCodec* codec, const CodecDescriptor* descriptor)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The descriptor is not part of the key: the first call for a codec settles the result,
    // whatever later calls pass.
    const auto found = compiledPatterns_.constFind(codec);
    if (found != compiledPatterns_.constEnd())
        return *found;
    if (!descriptor && codec)
        descriptor = Encoding::codecDescriptorForName(codec->name().constData());
    if (!descriptor)
        descriptor = &CodecUtf8;
    // The view's own compilation, so that a file and a view find alike.
    SearchRequest compiler(pattern, options & (RegularExpression | CaseSensitive | WholeWord));
    std::shared_ptr<DeluxeRegex> made = compiler.compiledPattern(codec, descriptor);
    // A later success for another codec leaves this message standing.
    if (!made && !compiler.message.isEmpty())
        errorText_ = compiler.message;
    compiledPatterns_.insert(codec, made);
    return made;
}

// The caller holds lock_, which is not recursive, so nothing called from here may be a getter that
// locks; matchesMayCrossLines takes no lock.
void Grep::knowPrefiltersLocked()
{
    if (prefilterKnown_)
        return;
    // Set even if no run qualifies, so that an empty outcome is not worked out again.
    prefilterKnown_ = true;
    const QStringList literals = (options & RegularExpression) ? requiredLiterals(pattern) : QStringList{pattern};
    const bool caseSensitive = (options & CaseSensitive) != 0;
    // UTF-8 writes every character, so what folds in no encoding folds not there either.
    const AsciiFoldingCharacters& folding = AsciiFoldingCharacters::of(&CodecUtf8);
    // Runs that a character outside ASCII could stand in for. With case ignored, "mark" lands here
    // because the Kelvin sign folds to k; with case respected it becomes a prefilter.
    std::vector<std::shared_ptr<AsisPattern>> reached;
    for (const QString& literal : literals) {
        if (literal.isEmpty() || std::any_of(literal.begin(), literal.end(), [](QChar c) { return c.unicode() >= 0x80; }))
            continue;
        std::shared_ptr<AsisPattern> made = AsisPattern::create(literal, Encoding::latin1Codec(), caseSensitive);
        if (!made || !made->usable)
            continue;
        // A find text is matched whole: only characters that fold to a stretch
        // of it can stand in a match. A run of a regular expression may also
        // share a character with what the pattern matches beside it.
        const std::string ascii = literal.toLatin1().toStdString();
        const bool whole = !(options & (RegularExpression | WholeWord));
        if (!caseSensitive && (whole ? folding.foldsInto(ascii) : folding.reachesLettersOf(ascii)))
            reached.push_back(made);
        else
            prefilters_.push_back(made);
    }
    // The likely rarest first: it rules out most files and finds the fewest lines.
    const auto rarer = [](const std::shared_ptr<AsisPattern>& a, const std::shared_ptr<AsisPattern>& b) {
        // Lower commonness wins; at equal commonness a run of 8 goes before one of 3, and full
        // ties keep their order in the pattern.
        return a->commonness != b->commonness ? a->commonness < b->commonness : a->length > b->length;
    };
    std::stable_sort(prefilters_.begin(), prefilters_.end(), rarer);
    std::stable_sort(reached.begin(), reached.end(), rarer);
    if (prefilters_.empty()) {
        // The weaker filter is a fallback only: a single true prefilter leaves every reached run
        // unused.
        if (!reached.empty())
            asciiTextPrefilter_ = reached.front();
        return;
    }
    if (!matchesMayCrossLines())
        lineFilters_ = prefilters_;
}

std::vector<std::shared_ptr<AsisPattern>> Grep::asciiPrefilters()
{
    std::lock_guard<std::mutex> guard(lock_);
    knowPrefiltersLocked();
    return prefilters_;
}

std::shared_ptr<AsisPattern> Grep::asciiTextPrefilter()
{
    std::lock_guard<std::mutex> guard(lock_);
    knowPrefiltersLocked();
    return asciiTextPrefilter_;
}

std::vector<std::shared_ptr<AsisPattern>> Grep::lineFilters()
{
    std::lock_guard<std::mutex> guard(lock_);
    knowPrefiltersLocked();
    return lineFilters_;
}

bool Grep::matchesMayCrossLines() const
{
    // A plain find text answers true even with no line end in it, so it gets neither line filters
    // nor line-by-line search.
    return !(options & RegularExpression) || namesLineEnd(pattern);
}

bool Grep::searchesLineByLine() const
{
    return !matchesMayCrossLines() && !matchesStayOnOneLine(pattern);
}

bool Grep::needsRegexEngineFor(QTextCodec* codec)
{
    // Decided from the options first, which spares building a byte form that would go unused.
    // asisPatternFor locks for itself, so lock_ must not be held here.
    if (options & (RegularExpression | WholeWord))
        return true;
    const std::shared_ptr<AsisPattern> asis = asisPatternFor(codec);
    return !asis || !asis->usable;
}

QByteArray Grep::encodedReplacementFor(QTextCodec* codec)
{
    std::lock_guard<std::mutex> guard(lock_);
    const auto found = encodedReplacements_.constFind(codec);
    if (found != encodedReplacements_.constEnd())
        return *found;
    QByteArray bytes;
    encodeText(codec, replacement, &bytes);
    encodedReplacements_.insert(codec, bytes);
    return bytes;
}

std::shared_ptr<const GrepReplacement> Grep::replacementFor(QTextCodec* codec,
                                                            const std::shared_ptr<DeluxeRegex>& regex)
{
    std::lock_guard<std::mutex> guard(lock_);
    // The first regex passed for a codec supplies the engine for the parse and later ones are
    // ignored; this fits compiledPatternFor, which keeps one regex per codec.
    const auto found = replacements_.constFind(codec);
    if (found != replacements_.constEnd())
        return *found;
    std::shared_ptr<const GrepReplacement> made = GrepReplacement::parse(
        replacement, (options & RegularExpression) != 0, codec, regex ? regex->engine : nullptr);
    replacements_.insert(codec, made);
    return made;
}

// Filled only by compiledPatternFor, so that has to run first, as GrepDriver::patternError does.
QString Grep::errorText() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return errorText_;
}

int64_t Grep::minimumLength() const
{
    if (!(options & RegularExpression))
        return pattern.size();
    // Compiled afresh at each call and kept nowhere. A pattern such as ab+c gives 3; a minimum
    // that is not positive becomes 0, which sets no lower bound.
    const Pcre2Pattern compiled(pattern.toUtf8().toStdString(), false, false, kMinimumLengthOptions);
    return compiled.code() && compiled.minLength() > 0 ? compiled.minLength() : 0;
}
