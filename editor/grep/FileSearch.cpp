#include "editor/grep/FileSearch.h"

#include "app/AsciiPrefix.h"
#include "editor/TextEncodings.h"
#include "editor/grep/AsisPattern.h"
#include "editor/grep/CodecText.h"
#include "editor/grep/Grep.h"
#include "editor/grep/GrepFolder.h"
#include "editor/grep/GrepReplacement.h"
#include "editor/grep/GrepWorkItem.h"
#include "editor/grep/GrepWorkList.h"
#include "editor/grep/LiteralSearch.h"
#include "editor/grep/LongPath.h"
#include "editor/grep/OpenViewAccess.h"
#include "text/document/AsciiFoldingCharacters.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchRegion.h"
#include "text/regex/RegexFacade.h"
#include "text/regex/StepBudget.h"
#include "text/storage/GrepSnapshot.h"
#include "text/storage/Snapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr int64_t kBinarySample = 4096;
constexpr int64_t kEncodingSample = 8192;
constexpr int kHandOverSize = 64 * 1024;

// Text the character-set detector can only call ASCII: no shift (below).
// Whether no escape sequence and no "~{" of the HZ encoding stands in the
// bytes: the two ways ASCII bytes can spell something else.
bool holdsNoShift(const char* bytes, int64_t length)
{
    if (std::memchr(bytes, '\x1B', static_cast<size_t>(length)))
        return false;
    // A tilde is rare in text: look at what follows each.
    const char* end = bytes + length;
    for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '~', static_cast<size_t>(end - p))));) {
        if (++p < end && *p == '{')
            return false;
    }
    return true;
}

bool isPlainAscii(const char* bytes, int64_t length)
{
    return asciiPrefixLength(bytes, length) == length && holdsNoShift(bytes, length);
}

// Whether a detection from this sample can only name an encoding that
// writes ASCII as itself: no UTF-16 or UTF-32 mark and no shift.
bool writesAsciiAsItself(const char* sample, int64_t length)
{
    const auto starts = [&](const char* mark, int size) { return length >= size && std::memcmp(sample, mark, size) == 0; };
    if (starts("\xFE\xFF", 2) || starts("\xFF\xFE", 2) || starts("\x00\x00\xFE\xFF", 4))
        return false;
    return holdsNoShift(sample, length);
}

// What detection makes of plain ASCII, asked once instead of once a file.
QTextCodec* plainAsciiCodec()
{
    static QTextCodec* const codec = Encoding::detectCodec(QByteArrayLiteral("plain text"), nullptr);
    return codec;
}

char scanSourceByte(uint32_t positionLow, uint32_t positionHigh, void* userData)
{
    const int64_t position = static_cast<int64_t>((static_cast<uint64_t>(positionHigh) << 32) | positionLow);
    return static_cast<char>(static_cast<ScanSource*>(userData)->byteAt(position));
}

QString translated(const char* text)
{
    return QCoreApplication::translate("FileScaner", text);
}

} // namespace

FileSearch::FileSearch(Grep& request, GrepWorkList& workList, OpenViewAccess* views, int leading, int trailing,
                       const std::atomic<bool>& cancel)
    : request_(request)
    , workList_(workList)
    , views_(views)
    , cancel_(cancel)
    , lines_(source_, leading, trailing)
    , prefilters_(request.asciiPrefilters())
    , asciiTextPrefilter_(request.asciiTextPrefilter())
    , lineFilters_(request.lineFilters())
    , letters_(request.pattern.toLatin1().toStdString())
    , lineByLine_(request.searchesLineByLine())
{
    context_.region = threadMatchRegion();
    context_.keepRegion = 1;
    // Only a case-blind find that characters beyond ASCII may reach asks whether a file is all ASCII.
    source_.setNotingAscii(asciiTextPrefilter_ != nullptr);
}

FileSearch::~FileSearch()
{
    if (folderFd_ >= 0)
        ::close(folderFd_);
}

// Files come in folder order: one handle serves a folder's files in turn.
int FileSearch::folderHandle(const GrepFolder* folder)
{
    if (folderFd_ >= 0 && folder->device == folderDevice_ && folder->inode == folderInode_)
        return folderFd_;
    if (folderFd_ >= 0)
        ::close(folderFd_);
    folderFd_ = LongPath::open(folder->systemPath, O_PATH | O_DIRECTORY);
    folderDevice_ = folder->device;
    folderInode_ = folder->inode;
    return folderFd_;
}

void FileSearch::run(GrepWorkItem* item)
{
    item_ = item;
    matched_ = false;
    outside_ = false;
    realPath_.clear();
    bytesChecked_ = false;
    lineLead_ = 0;
    problem_.clear();
    template_.reset();
    if (prepare()) {
        useFormsOf(encoding_.codec);
        const CodecDescriptor* descriptor = forms_.descriptor;
        if (needsEngine(descriptor))
            searchWithEngine(descriptor);
        else
            searchBytes();
        if (matched_)
            finishFile();
    }
    writer_.discard();
    handOver(true);
    source_.close();
    item_ = nullptr;
}

bool FileSearch::prepare()
{
    const bool open = workList_.isOpenInView(item_->path);
    fromView_ = false;
    if (open && views_) {
        if (const std::shared_ptr<Snapshot> snapshot = views_->takeSnapshot(item_->path)) {
            source_.openSnapshot(snapshot);
            fromView_ = true;
            encoding_ = ScanEncoding();
            // A document in an encoding the engine cannot search holds its text as UTF-8.
            QTextCodec* codec = snapshot->codec();
            encoding_.codec = !codec || Encoding::needsUtf8Transcoding(codec) ? Encoding::utf8Codec() : codec;
        }
    }
    if (!fromView_) {
        const int folder = item_->folder ? folderHandle(item_->folder) : -1;
        if (!(folder >= 0 ? source_.openFileAt(folder, item_->name.constData()) : source_.openFile(item_->path)))
            return false;
        if (!open && source_.size() < workList_.minimumSize())
            return false;
        const int64_t sampled = std::min(source_.size(), kEncodingSample);
        if (Encoding::isBinaryData(source_.rangePointer(0, sampled), std::min(sampled, kBinarySample)))
            return false;
        if (bytesRuleOut(source_.rangePointer(0, sampled), sampled))
            return false;
        // Read in place: the source reads nothing else until the sample is judged.
        const QByteArray sample = QByteArray::fromRawData(source_.rangePointer(0, sampled), static_cast<int>(sampled));
        encoding_ = detectEncoding(sample);
        // A file reached by two paths (a link) is rewritten once; one that
        // a link reaches outside the chosen places is not claimed, so that
        // its own path within them, should there be one, rewrites it. Only
        // a walk that followed a link can leave the places it started from.
        if (request_.kind == SearchRequest::ReplaceAll) {
            if (item_->throughLink) {
                realPath_ = source_.realPath();
                outside_ = !workList_.isInChosenPlaces(realPath_);
            }
            if (!outside_ && !workList_.claimFile(source_.device(), source_.inode()))
                return false;
        }
    } else if (request_.kind == SearchRequest::ReplaceAll && item_->throughLink) {
        realPath_ = QFileInfo(item_->path).canonicalFilePath();
        outside_ = !workList_.isInChosenPlaces(realPath_);
    }
    lines_.resetForFile(encoding_);
    return true;
}

// Most files hold no match, and detecting an encoding costs more than
// searching for a few bytes: a file whose encoding can only write the find
// text as its ASCII bytes, and that lacks any run of them a match needs, is
// left at once. Where characters outside ASCII may fold to the find text's
// letters, that holds of a file all of whose bytes are ASCII.
bool FileSearch::bytesRuleOut(const char* sample, int64_t length)
{
    if (prefilters_.empty() && !asciiTextPrefilter_)
        return false;
    if (!writesAsciiAsItself(sample, length))
        return false;
    int64_t start = 0;
    if (prefilters_.empty()) {
        LiteralMatches matches(source_, *asciiTextPrefilter_, 0);
        // The search read the whole file; its reads noted whether all was ASCII.
        return !matches.next(&start) && source_.readAllAscii();
    }
    int64_t leadAt = -1;
    for (size_t k = 0; k < prefilters_.size(); ++k) {
        // The runs after the first are looked for where the first window
        // holds the file: a longer one would be read again from its start.
        if (k > 0 && source_.size() > ScanSource::kWindowSize)
            break;
        LiteralMatches matches(source_, *prefilters_[k], 0);
        if (!matches.next(&start))
            return true;
        bytesChecked_ = true;
        // The run that turns up last is likely the file's rarest.
        if (start > leadAt) {
            leadAt = start;
            lineLead_ = k;
        }
    }
    return false;
}

ScanEncoding FileSearch::detectEncoding(const QByteArray& sample) const
{
    ScanEncoding encoding;
    QTextCodec* codec = isPlainAscii(sample.constData(), sample.size()) ? plainAsciiCodec()
                                                                         : Encoding::detectCodec(sample, nullptr);
    const int64_t wide = codeUnitAlignMask(codec);
    if (wide) {
        // The byte-order mark, when there is one, says which way round.
        const QByteArray head = sample.left(4);
        const bool utf32 = wide == 3;
        const bool markBig = head.startsWith(utf32 ? QByteArray("\x00\x00\xFE\xFF", 4) : QByteArray("\xFE\xFF"));
        const bool markLittle = head.startsWith(utf32 ? QByteArray("\xFF\xFE\x00\x00", 4) : QByteArray("\xFF\xFE"));
        const bool named = codec->name().toUpper().endsWith("BE") || codec->name().toUpper().endsWith("LE");
        bool big = named ? codec->name().toUpper().endsWith("BE") : markBig;
        if (!named && !markBig && !markLittle)
            big = false;
        codec = utf32 ? (big ? Encoding::utf32BECodec() : Encoding::utf32LECodec())
                      : (big ? Encoding::utf16BECodec() : Encoding::utf16LECodec());
        encoding.transcode = true;
        encoding.bigEndian = big;
        encoding.unitSize = utf32 ? 4 : 2;
    }
    encoding.codec = codec;
    encoding.textStart = Encoding::bomLength(sample, codec);
    return encoding;
}

void FileSearch::useFormsOf(QTextCodec* codec)
{
    if (forms_.codec == codec)
        return;
    forms_ = CodecForms();
    forms_.codec = codec;
    forms_.descriptor = Encoding::codecDescriptorForName(codec->name().constData());
    if (!forms_.descriptor)
        forms_.descriptor = &CodecUtf8;
    forms_.needsEngine = request_.needsRegexEngineFor(codec);
    forms_.asis = request_.asisPatternFor(codec);
}

const std::shared_ptr<DeluxeRegex>& FileSearch::regexFor(const CodecDescriptor* descriptor)
{
    if (!forms_.regexKnown) {
        forms_.regex = request_.compiledPatternFor(forms_.codec, descriptor);
        forms_.regexKnown = true;
    }
    return forms_.regex;
}

bool FileSearch::needsEngine(const CodecDescriptor* descriptor)
{
    if (forms_.needsEngine)
        return true;
    if (request_.options & SearchRequest::CaseSensitive)
        return false;
    // Characters outside ASCII that fold to a stretch of the find text (the
    // long s, the Kelvin sign, ligatures) are matched only by the engine, as
    // in a view; a file without such bytes is searched by the bytes alone.
    const AsciiFoldingCharacters& folding = AsciiFoldingCharacters::of(descriptor);
    if (!folding.foldsInto(letters_))
        return false;
    // Text of the plain ASCII codec that is ASCII throughout holds none of them.
    if (encoding_.codec == plainAsciiCodec() && source_.readAllAscii())
        return false;
    if (encoding_.unitSize != 1 || !source_.loadWhole())
        return true;
    return folding.findIn(source_.wholeData(), source_.size(), letters_) >= 0;
}

void FileSearch::installContext()
{
    // The engine reads fastest from one buffer.
    if (source_.loadWhole()) {
        memory_.data = source_.wholeData();
        memory_.length = source_.size();
        installMemorySubject(context_, &memory_);
    } else {
        context_.byteAt = scanSourceByte;
        context_.userData = &source_;
        context_.window.freeBuffer();
        context_.window.refill = nullptr;
        context_.window.buffer = nullptr;
        context_.window.start = 0;
        context_.window.length = 0;
    }
    // The buffer is reused from file to file: what was learnt of the last
    // file's bytes at this address says nothing of this one's.
    context_.window.scan = WindowScan();
}

void FileSearch::searchWithEngine(const CodecDescriptor* descriptor)
{
    const std::shared_ptr<DeluxeRegex> regex = regexFor(descriptor);
    if (!regex)
        return;
    installContext();
    // One allowance for the whole file, as a search of a document has: a
    // pattern that back-tracks over the rest of the file from every start
    // ends the file's search, not the scanner thread.
    const int64_t positions = source_.size() - encoding_.textStart;
    StepBudget budget = StepBudget::forPositions(positions + 1);
    budget.freeReads = static_cast<uint64_t>(std::max<int64_t>(positions, 0));
    context_.budget = &budget;
    // A file's last line end ends its last line: no line, and so no match
    // (not even an empty one), begins after it, nor in an empty file.
    const int64_t size = source_.size();
    int64_t last = size;
    if (size <= encoding_.textStart || codeUnitAt(size - encoding_.unitSize) == '\n')
        last -= encoding_.unitSize;
    DocumentRegex::LiteralMemo memo;
    if (bytesChecked_ && encoding_.unitSize == 1 && source_.isWhole() && !lineFilters_.empty())
        searchLines(regex, descriptor, &memo);
    else if (lineByLine_)
        searchEachLine(regex, descriptor, encoding_.textStart, last);
    else
        searchRange(regex, descriptor, encoding_.textStart, last, size, &memo);
    context_.budget = nullptr;
}

bool FileSearch::holdsOtherFilters(int64_t from, int64_t to)
{
    int64_t at = 0;
    for (size_t k = 0; k < lineFilters_.size(); ++k) {
        if (k == lineLead_)
            continue;
        LiteralMatches matches(source_, *lineFilters_[k], from, to);
        if (!matches.next(&at))
            return false;
    }
    return true;
}

// Most lines of a file that holds a match hold none: the engine runs over
// the lines that hold every required run only (a line end is a line feed in
// every encoding that writes ASCII as itself), found by the one that was
// last to turn up in the file.
void FileSearch::searchLines(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor,
                             DocumentRegex::LiteralMemo* memo)
{
    const char* text = source_.wholeData();
    const int64_t size = source_.size();
    LiteralMatches candidates(source_, *lineFilters_[lineLead_], encoding_.textStart);
    int64_t done = encoding_.textStart; // every start before this was tried
    int64_t at = 0;
    while (!cancel_ && candidates.next(&at)) {
        if (at < done)
            continue;
        const auto* before = static_cast<const char*>(::memrchr(text + done, '\n', static_cast<size_t>(at - done)));
        const auto* after = static_cast<const char*>(std::memchr(text + at, '\n', static_cast<size_t>(size - at)));
        const int64_t lineStart = before ? before - text + 1 : done;
        const int64_t lineEnd = after ? after - text : size;
        if (holdsOtherFilters(lineStart, lineEnd)
            && !(lineByLine_ ? searchLine(regex, descriptor, lineStart, lineEnd)
                             : searchRange(regex, descriptor, lineStart, lineEnd, size, memo)))
            return;
        done = lineEnd + 1;
    }
}

bool FileSearch::searchRange(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor,
                             int64_t from, int64_t to, int64_t end, DocumentRegex::LiteralMemo* memo)
{
    int64_t p = from;
    while (!cancel_ && p <= to) {
        const int64_t at = DocumentRegex::search(context_, regex, end, p, to, memo);
        if (at < 0) {
            if (at == -1)
                return true;
            noteProblem(translated("Search stopped: %1").arg(at == DocumentRegex::kReadError
                                                                ? QStringLiteral("the text could not be read")
                                                                : QStringLiteral("limit exceeded")));
            return false;
        }
        const int64_t matchEnd = std::max(at, DocumentRegex::matchEnd(context_));
        if (!onMatch(at, matchEnd, regex))
            return false;
        if (matchEnd > at) {
            p = matchEnd;
        } else {
            if (at >= end)
                break;
            const int length = descriptor->subjectCharLength(&context_, at);
            p = std::min(end, std::max(at + 1, at + length));
        }
    }
    return !cancel_;
}

bool FileSearch::searchLine(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor,
                            int64_t lineStart, int64_t lineEnd)
{
    const int unit = encoding_.unitSize;
    const bool crLf = lineEnd - unit >= lineStart && codeUnitAt(lineEnd - unit) == '\r';
    const int64_t textEnd = crLf ? lineEnd - unit : lineEnd;
    return searchRange(regex, descriptor, lineStart, textEnd, textEnd, nullptr);
}

bool FileSearch::searchEachLine(const std::shared_ptr<DeluxeRegex>& regex, const CodecDescriptor* descriptor,
                                int64_t from, int64_t to)
{
    const int64_t size = source_.size();
    for (int64_t line = from; line <= to && !cancel_;) {
        const int64_t lineEnd = lineEndFrom(line, size);
        if (!searchLine(regex, descriptor, line, lineEnd))
            return false;
        line = lineEnd + encoding_.unitSize;
    }
    return !cancel_;
}

int64_t FileSearch::lineEndFrom(int64_t position, int64_t limit)
{
    const int unit = encoding_.unitSize;
    limit = std::min(limit, source_.size());
    if (unit == 1) {
        for (int64_t p = position; p < limit;) {
            int64_t runStart = 0;
            int64_t runEnd = 0;
            const char* bytes = source_.run(p, &runStart, &runEnd);
            if (!bytes)
                break;
            const int64_t stop = std::min(runEnd, limit);
            const char* from = bytes + (p - runStart);
            const auto* found = static_cast<const char*>(std::memchr(from, '\n', static_cast<size_t>(stop - p)));
            if (found)
                return runStart + (found - bytes);
            p = stop;
        }
        return limit;
    }
    for (int64_t p = position; p + unit <= limit; p += unit) {
        if (codeUnitAt(p) == '\n')
            return p;
    }
    return limit;
}

uint32_t FileSearch::codeUnitAt(int64_t position)
{
    uint32_t code = 0;
    for (int i = 0; i < encoding_.unitSize; ++i) {
        const uint32_t byte = source_.byteAt(position + i);
        code |= encoding_.bigEndian ? byte << (8 * (encoding_.unitSize - 1 - i)) : byte << (8 * i);
    }
    return code;
}

void FileSearch::searchBytes()
{
    const std::shared_ptr<AsisPattern>& pattern = forms_.asis;
    if (!pattern || !pattern->usable)
        return;
    LiteralMatches matches(source_, *pattern, encoding_.textStart);
    int64_t start = 0;
    while (!cancel_ && matches.next(&start)) {
        if (!onMatch(start, start + pattern->length, nullptr))
            return;
    }
}

bool FileSearch::beginFile(const std::shared_ptr<DeluxeRegex>& regex)
{
    matched_ = true;
    lines_.output() += GrepSnapshot::escape(item_->path.toUtf8()) + '\n';
    const uint8_t kind = request_.kind;
    if (kind == SearchRequest::ReplaceAll || kind == SearchRequest::PreviewAll) {
        if (regex)
            template_ = request_.replacementFor(encoding_.codec, regex);
        else
            literalReplacement_ = request_.encodedReplacementFor(encoding_.codec);
    }
    if (kind != SearchRequest::ReplaceAll)
        return true;
    // A link led out of the folders and files the user chose: what lies there is not theirs to rewrite here.
    if (outside_) {
        noteProblem(translated("Skipped: its real path %1 lies outside the folders searched")
                        .arg(realPath_.isEmpty() ? translated("(unknown)") : realPath_));
        return false;
    }
    if (fromView_) {
        const QString why = views_ ? views_->replaceAll(item_->path, request_) : translated("no view");
        if (!why.isEmpty())
            noteProblem(translated("Replace failed: %1").arg(why));
        return false;
    }
    copiedUpTo_ = 0;
    if (!beginRewrite()) {
        noteProblem(translated("Replace failed: %1").arg(writer_.errorString()));
        return false;
    }
    return true;
}

bool FileSearch::beginRewrite()
{
    QByteArray name;
    const int folder = LongPath::openParent(QFile::encodeName(item_->path), &name);
    if (folder < 0) {
        writer_.fail(translated("cannot reach the file: %1").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    const bool begun = writer_.beginAt(folder, name);
    ::close(folder);
    return begun;
}

bool FileSearch::onMatch(int64_t start, int64_t end, const std::shared_ptr<DeluxeRegex>& regex)
{
    if (!matched_ && !beginFile(regex))
        return false;
    switch (request_.kind) {
    case SearchRequest::ReplaceAll: {
        const QByteArray text = replacementText(start, end);
        source_.forEachPiece(copiedUpTo_, start,
                             [this](const char* bytes, int64_t length) { return writer_.write(bytes, length); });
        writer_.write(text.constData(), text.size());
        copiedUpTo_ = end;
        break;
    }
    case SearchRequest::PreviewAll: {
        const QByteArray text = replacementText(start, end);
        lines_.processMatch(start, end, &text);
        break;
    }
    default:
        lines_.processMatch(start, end, nullptr);
        break;
    }
    handOver(false);
    return true;
}

QByteArray FileSearch::replacementText(int64_t start, int64_t end)
{
    if (!template_)
        return literalReplacement_;
    const auto group = [&](int number, int64_t* groupStart, int64_t* groupEnd) {
        if (number == 0) {
            *groupStart = start;
            *groupEnd = end;
            return true;
        }
        if (number >= matchResultCount(context_))
            return false;
        *groupStart = regexGroupStart(context_, number);
        *groupEnd = regexGroupEnd(context_, number);
        return true;
    };
    const auto text = [&](int64_t from, int64_t to) {
        const QByteArray bytes(source_.rangePointer(from, to), static_cast<int>(to - from));
        return encoding_.transcode ? encoding_.codec->toUnicode(bytes).toUtf8() : bytes;
    };
    return template_->expand(group, text);
}

void FileSearch::finishFile()
{
    if (request_.kind != SearchRequest::ReplaceAll) {
        lines_.flush();
    } else if (writer_.isOpen()) {
        // Half a file is never put in place of a whole one.
        if (cancel_) {
            writer_.discard();
        } else {
            source_.forEachPiece(copiedUpTo_, source_.size(), [this](const char* bytes, int64_t length) {
                return writer_.write(bytes, length);
            });
            if (source_.readFailed())
                writer_.fail(translated("the file changed while it was read"));
            // A path still to come may reach this file through a link once the new
            // file has its name: that inode is the file's from now on.
            workList_.claimFile(writer_.device(), writer_.resultInode());
            if (!writer_.commit())
                noteProblem(translated("Replace failed: %1").arg(writer_.errorString()));
        }
    }
    if (!problem_.isEmpty())
        lines_.output() += '[' + GrepSnapshot::escape(problem_.toUtf8()) + "]\n";
    problem_.clear();
}

void FileSearch::noteProblem(const QString& text)
{
    if (!matched_) {
        matched_ = true;
        lines_.output() += GrepSnapshot::escape(item_->path.toUtf8()) + '\n';
    }
    problem_ = text;
}

void FileSearch::handOver(bool all)
{
    QByteArray& output = lines_.output();
    if (output.isEmpty() || (!all && output.size() < kHandOverSize))
        return;
    workList_.appendOutput(item_, output);
    output.clear();
}
