/*
 * Ties a document to its language and to the lexer, token classes and engines that language
 * builds. Setting a language tears down the old parts, takes over its settings and builds the new
 * parts in order of dependence; the remaining methods pass questions on to them. A part the
 * language did not build is null, and its methods then give a neutral answer. Answers that rest on
 * styles may first wait for the lexer, and run lookups hold its lock while they read.
 */
#include "text/document/Document.h"

#include "text/document/CodecAdapter.h"
#include "text/document/DocumentLanguage.h"
#include "text/document/DocumentTokenClasses.h"
#include "text/document/LanguageEngine.h"
#include "text/document/LexingDriver.h"
#include "text/document/SciEvents.h"
#include "text/document/UndoGroupGuard.h"
#include "text/regex/CodecDescriptor.h"
#include "text/storage/AdaptiveRunStyles.h"
#include "text/storage/RunStyles.h"

#include <algorithm>

namespace {

// Tries of 1 ms the GUI thread gives the lexer before a token block is
// answered from the classes found so far.
constexpr int32_t kTokenBlockWaitTries = 100;

// The end of the block of class runs that starts at the position, or -1 when
// the block reaches text whose classes are not known yet.
int64_t knownTokenBlockEnd(const DocumentTokenClasses& classes, int64_t position, int64_t length)
{
    // Classes past the progress mark are not final, so the walk below stops there even when the
    // document goes on.
    const int64_t known = std::min(length, classes.progress());
    if (position >= known)
        return -1;
    int64_t start = 0;
    int64_t end = 0;
    // Only the low five bits are compared, and the block lasts until a run with a smaller value.
    // Runs of 3, 5, 3, 2 read from the first 3 give a block that ends where the 2 starts, since 5
    // and the second 3 are not below 3.
    const uint8_t first = classes.runAt(position, &start, &end) & 0x1F;
    while (end < known) {
        int64_t nextStart = 0;
        int64_t nextEnd = 0;
        if ((classes.runAt(end, &nextStart, &nextEnd) & 0x1F) < first)
            return end;
        // A run that does not move forward would keep this loop going forever.
        if (nextEnd <= end)
            break;
        end = nextEnd;
    }
    // Without a smaller run the end is certain only if the walk covered the whole text. With 100
    // characters of which 60 are classified, a walk that stops at 60 gives -1.
    return end >= length ? length : -1;
}

} // namespace

// ---- Languages --------------------------------------------------------------------

void Document::dropLanguage()
{
    // Background work stops before the lexer and engines are destroyed.
    stopBackgroundTasks();
    lexer_.reset();
    tokenClasses_.reset();
    regionBuilder_.reset();
    indentEngine_.reset();
    foldEngine_.reset();
    outlineEngine_.reset();
    completeEngine_.reset();
    // The parts are already gone here, so code that reads back during these calls gets the neutral
    // answers, such as style 0 and an empty fold range.
    restyleRange(0, length());
    notifyRegionsChanged();
    notifyFoldChanged();
    notifyOutlineChanged();
    language_ = nullptr;
    languagePassesOn_ = false;
}

// Null only drops the current language. A setting the new language leaves at -1 keeps the
// document's present value, which may come from the language before.
bool Document::setLanguage(DocumentLanguage* language)
{
    dropLanguage();
    if (language) {
        language_ = language;
        // The tab size goes first because the indent size may be copied from it, here or in the
        // zero case below.
        if (language->tabSize > 0) {
            tabSize_ = language->tabSize;
            if (indentFollowsTabSize_)
                indentSize_ = tabSize_;
        }
        // A positive size fixes the indent width apart from tabs, 0 ties it to the tab size, and
        // -1 keeps the present mode. With a tab size of 8 and an indent size of 0, the indent
        // becomes 8.
        if (language->indentSize > 0) {
            indentFollowsTabSize_ = false;
            indentSize_ = language->indentSize;
        } else if (language->indentSize == 0) {
            indentFollowsTabSize_ = true;
            indentSize_ = tabSize_;
        }
        if (language->useTabPosition >= 0)
            useTabPosition_ = language->useTabPosition;
        if (language->useTabStop >= 0)
            useTabStop_ = language->useTabStop != 0;
        // The order counts: the token classes receive the lexer's pointer, which may be null, and
        // each engine receives the classes' pointer.
        lexer_ = language->createLexer(*this);
        tokenClasses_ = language->createTokenClasses(*this, lexer_.get());
        DocumentTokenClasses* classes = tokenClasses_.get();
        regionBuilder_ = language->createEngine(DocumentLanguage::RegionEngine, *this, classes);
        indentEngine_ = language->createEngine(DocumentLanguage::IndentEngine, *this, classes);
        foldEngine_ = language->createEngine(DocumentLanguage::FoldEngine, *this, classes);
        outlineEngine_ = language->createEngine(DocumentLanguage::OutlineEngine, *this, classes);
        completeEngine_ = language->createEngine(DocumentLanguage::CompleteEngine, *this, classes);
        // Only engines are handed the classes, so without one they are dropped, and tokenBlockEnd
        // then takes the text to its end as one block.
        if (!regionBuilder_ && !indentEngine_ && !foldEngine_ && !outlineEngine_ && !completeEngine_)
            tokenClasses_.reset();
        // Worked out after the drop above, so classes that no engine uses do not count.
        languagePassesOn_ = lexer_ || tokenClasses_;
    }
    restartMatchScanners();
    return true;
}

// A positive count lets the lexer catch up first; with 0 the answer comes from whatever style is
// there now. Style 0 stands for the main language, and so does a style whose index leads to no
// embedded language.
DocumentLanguage* Document::languageAt(int64_t position, int32_t count)
{
    if (lexer_ && count > 0)
        waitForStyling(position, count);
    if (!language_ || !language_->embedsLanguages())
        return language_;
    const uint32_t style = styleAt(position);
    if (style == 0)
        return language_;
    return languageByIndex(static_cast<uint32_t>(language_->embeddedIndexOfStyle(style)));
}

int32_t Document::languageIndexAt(int64_t position, int32_t count)
{
    return languageIndex(languageAt(position, count));
}

// The result 0 means the main language but also covers null and a language missing from the list,
// so it does not prove that the language was found. If a language is listed twice, the lower index
// wins.
int32_t Document::languageIndex(const DocumentLanguage* language) const
{
    if (!language_ || !language)
        return 0;
    const auto& list = language_->embedded;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == language)
            return static_cast<int32_t>(i);
    }
    return 0;
}

DocumentLanguage* Document::languageByIndex(uint32_t index) const
{
    if (!language_)
        return nullptr;
    DocumentLanguage* language = language_->embeddedLanguage(index);
    return language ? language : language_;
}

bool Document::lineEndsWithContinuation(int64_t line)
{
    if (line < 0 || line >= lineCount())
        return false;
    const int64_t end = lineEnd(line);
    // The language is looked up at the line's end because an embedded language can have its own
    // continuation character. A character of 0 means it has none, and the check on end keeps
    // charAt from being asked for position -1.
    DocumentLanguage* language = languageAt(end, 0);
    return language && language->continuationCharacter != 0 && end > 0 &&
           charAt(end - 1) == language->continuationCharacter;
}

// ---- Lexer styles -----------------------------------------------------------------

int64_t Document::styledEnd() const
{
    // Without a lexer there is nothing to wait for, so the whole text counts as styled.
    return lexer_ ? lexer_->styledPosition() : length();
}

bool Document::stylingCanReach(int64_t position, int32_t milliseconds)
{
    return !lexer_ || lexer_->canStyleWithin(position, milliseconds);
}

void Document::styleShownFirst(int64_t start, int64_t end)
{
    // A range that is already styled leaves the lexer's order of work alone.
    if (lexer_ && lexer_->styledPosition() < end)
        lexer_->setShownRange(start, end);
}

uint32_t Document::styleAt(int64_t position) const
{
    return lexer_ ? lexer_->styleAt(position) : 0;
}

// The run lookups here lock one call at a time, so a run number may mean other text once the lexer
// has changed its runs. To read several runs as one consistent state, hold the lock throughout, as
// copyStyles does.
int32_t Document::styleRunFromPosition(int64_t position) const
{
    if (!lexer_)
        return 0;
    SpinLockGuard guard(lexer_->lock());
    return lexer_->styles().runFromPosition(position);
}

uint32_t Document::styleOfRun(int32_t run) const
{
    if (!lexer_)
        return 0;
    SpinLockGuard guard(lexer_->lock());
    return lexer_->styles().valueOfRun(run);
}

int64_t Document::styleRunStart(int32_t run) const
{
    if (!lexer_)
        return 0;
    SpinLockGuard guard(lexer_->lock());
    return lexer_->styles().runStart(run);
}

int64_t Document::styleRunEnd(int32_t run) const
{
    // Without a lexer the document reads as a single run, number 0, from 0 to its length with
    // style 0.
    if (!lexer_)
        return length();
    SpinLockGuard guard(lexer_->lock());
    return lexer_->styles().runEnd(run);
}

void Document::copyStyles(int64_t start, int64_t end, Uint32RunStyles* target) const
{
    if (!lexer_ || !target)
        return;
    // A reversed range counts as empty and still clears the target.
    const int64_t length = std::max<int64_t>(0, end - start);
    target->reset(length, 0);
    if (length == 0)
        return;
    SpinLockGuard guard(lexer_->lock());
    const AdaptiveRunStyles& styles = lexer_->styles();
    for (int32_t run = styles.runFromPosition(start); run < styles.runCount(); ++run) {
        // Runs are cut to the range and shifted so that it begins at 0. Copying 10 to 30, a run
        // from 5 to 15 fills 0 to 5, and one from 25 to 40 fills 15 to 20 and ends the walk.
        const int64_t a = std::max<int64_t>(0, styles.runStart(run) - start);
        const int64_t b = std::min(length, styles.runEnd(run) - start);
        if (b > a)
            target->fillRange(a, styles.valueOfRun(run), b - a);
        if (styles.runEnd(run) >= end)
            break;
    }
}

// ---- Token classes ----------------------------------------------------------------

int64_t Document::tokenBlockEnd(int64_t position)
{
    if (!tokenClasses_)
        return length();
    position = std::clamp<int64_t>(position, 0, length());
    int64_t end = knownTokenBlockEnd(*tokenClasses_, position, length());
    if (end < 0) {
        // The lexer gets a short while; a block that still runs into text
        // not classified yet goes on, as far as anyone knows, to the end.
        waitForStylingBefore(length(), kTokenBlockWaitTries);
        end = knownTokenBlockEnd(*tokenClasses_, position, length());
    }
    return end < 0 ? length() : end;
}

// ---- Regions, indentation, folds, outline, completion -----------------------------

void Document::regionsAt(int64_t position, RegionsAt* out)
{
    if (regionBuilder_)
        regionBuilder_->regionsAt(position, out);
    else
        *out = RegionsAt();
}

RegionRecord Document::pairPartner(int64_t position, bool forward)
{
    return regionBuilder_ ? regionBuilder_->pairPartner(position, forward) : RegionRecord();
}

bool Document::isRegionAt(int64_t position)
{
    return regionBuilder_ && regionBuilder_->isRegionAt(position);
}

// Position -1 asks about the document as a whole, where having an indent engine is enough; a real
// position also needs rules in the language found there.
bool Document::hasIndentRulesAt(int64_t position)
{
    if (!indentEngine_)
        return false;
    if (position == -1)
        return true;
    DocumentLanguage* language = languageAt(position, 0);
    return language && language->hasIndentRules;
}

bool Document::reindentsLinesAt(int64_t position)
{
    if (!hasIndentRulesAt(position))
        return false;
    // Position -1 stands for the main language here.
    const DocumentLanguage* language = position == -1 ? language_ : languageAt(position, 0);
    return language && !language->indentKeepsLines;
}

bool Document::autoFormatLines(int64_t firstLine, int64_t lastLine, int32_t waitCount)
{
    // Also false without an engine: then there are no rules at all.
    if (!reindentsLinesAt(-1))
        return false;
    if (firstLine > lastLine)
        std::swap(firstLine, lastLine);
    // Waiting for the start of the following line means the last line is styled in full before its
    // indentation is judged.
    if (!waitForStylingAt(positionFromLine(lastLine + 1), waitCount))
        return false;
    // Asked before the undo group opens, so lines that are already right open none.
    if (!indentEngine_->needsFormatting(firstLine, lastLine))
        return false;
    UndoGroupGuard group(this, "Auto Format", UndoGroupGuard::MayMerge);
    indentEngine_->formatLines(firstLine, lastLine);
    return true;
}

bool Document::autoFormatAt(int64_t position)
{
    // The first test also proves that the engine exists, so it must stay ahead of the call through
    // indentEngine_. The trigger is asked only once the text before the position is styled.
    if (!reindentsLinesAt(-1) || !waitForStylingBefore(position, 100) || !indentEngine_->triggersFormatting(position))
        return false;
    const int64_t line = lineFromPosition(position);
    return autoFormatLines(line, line, 200);
}

int Document::indentationForLine(int64_t line)
{
    if (!indentEngine_ || !waitForStylingAt(positionFromLine(line), 200))
        return 0;
    const int languageIndex = static_cast<int>(styleAt(positionFromLine(line)) & 0x1F);
    // Taken after the wait, so the engine's lock is not held while the lexer catches up.
    SpinLockGuard guard(indentEngine_->lock());
    return indentEngine_->indentationOfLine(line, tabSize_, indentSize_, languageIndex);
}

void Document::foldRangeAt(int64_t position, FoldRange* out, int flag)
{
    if (foldEngine_)
        foldEngine_->foldRangeAt(position, out, flag);
    else
        *out = FoldRange();
}

void Document::foldRegionsInRange(int64_t start, int64_t end, int flag, std::vector<FoldRange>* out)
{
    if (foldEngine_)
        foldEngine_->foldRegionsInRange(start, end, flag, out);
    else
        out->clear();
}

QAbstractItemModel* Document::outlineModel()
{
    if (!outlineEngine_)
        return nullptr;
    SpinLockGuard guard(outlineEngine_->lock());
    return outlineEngine_->outlineModel();
}

void Document::outlineItemRange(int id, int64_t* start, int64_t* end)
{
    *start = 0;
    *end = 0;
    if (outlineEngine_)
        outlineEngine_->outlineItemRange(id, start, end);
}

int64_t Document::outlineItemTextStart(int id)
{
    if (!outlineEngine_)
        return 0;
    int64_t start = 0;
    int64_t end = 0;
    outlineEngine_->outlineItemRange(id, &start, &end);
    // Leading blanks are skipped so that the result points at the item's first visible character:
    // an item from 20 to 30 that opens with three spaces gives 23. Each step is at least 1, so a
    // character length of 0 cannot stall the loop.
    while (start < end && codecAdapter_->isCharType(start, CtypeBlank))
        start += std::max(1, characterLength(start, false));
    return start;
}

int Document::outlineItemAt(int64_t position)
{
    if (!outlineEngine_)
        return 0;
    SpinLockGuard guard(outlineEngine_->lock());
    return outlineEngine_->outlineItemAt(position);
}

const std::vector<QByteArray>* Document::completionWordsAt(int64_t position)
{
    return completeEngine_ ? completeEngine_->completionWordsAt(position) : nullptr;
}

bool Document::isCompletionWord(int64_t start, int64_t end)
{
    return completeEngine_ && completeEngine_->isCompletionWord(start, end);
}
