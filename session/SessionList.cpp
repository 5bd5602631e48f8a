/*
 * Answers questions about saved sessions from the stored array text and falls back to a JSON parse
 * where the text cannot settle them. read splits the text into entries; a lookup uses an entry's
 * parsed value if it has one, else scans its slice, and parses a throwaway copy when the scan is
 * unsure. Entries hold offsets into text_, so the two must be replaced together. An edit sets
 * parsed and changed, which sends render to the value instead of the stored bytes. at fills parsed
 * from a const method, so const calls on one list from several threads need a lock outside.
 */
#include "session/SessionList.h"

#include "app/JsonFile.h"
#include "session/JsonSlices.h"
#include "session/SessionBounds.h"
#include "session/SessionFields.h"
#include "session/SessionNames.h"

#include <json/value.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

namespace {

std::string_view viewOf(const QByteArray& text)
{
    return std::string_view(text.constData(), size_t(text.size()));
}

// A member's stored value as SessionFields::text gives it; false when only a
// parse can tell (escapes, fractions, numbers past 64 bits).
bool plainText(std::string_view value, QString* out)
{
    if (value.empty())
        return false;
    switch (value.front()) {
    case '"':
        // Without a backslash the bytes between the quotes are already the text; an escape has to
        // be decoded by the parser.
        if (value.find('\\') != std::string_view::npos)
            return false;
        *out = QString::fromUtf8(value.data() + 1, int(value.size()) - 2);
        return true;
    case 't':
    case 'f':
        *out = QString::fromLatin1(value.data(), int(value.size()));
        return true;
    // Null, objects and arrays read as empty, matching the default branch of SessionFields::text.
    case 'n':
    case '{':
    case '[':
        *out = QString();
        return true;
    default:
        break;
    }
    // Any 18 digits fit a signed 64-bit integer, while 19 may not. So -22 counts 2 digits and is
    // read here, but 1.5 and 1e3 hold other characters and are left to a parse.
    const size_t digits = value.size() - (value.front() == '-' ? 1 : 0);
    if (digits == 0 || digits > 18 || value.find_first_not_of("-0123456789") != std::string_view::npos)
        return false;
    *out = QString::number(std::strtoll(std::string(value).c_str(), nullptr, 10));
    return true;
}

} // namespace

// Defaulted here, where Json::Value is complete: the header only declares it, and destroying an
// entry's unique_ptr needs the full type.
SessionList::SessionList() = default;
SessionList::~SessionList() = default;
SessionList::SessionList(SessionList&&) noexcept = default;
SessionList& SessionList::operator=(SessionList&&) noexcept = default;

SessionList::SessionList(const SessionList& other)
    : text_(other.text_)
    , entries_(other.entries_.size())
{
    // An Entry cannot be copied whole because of its unique_ptr, so a field added to it must be
    // copied here by hand. The offsets stay right since the text is the same.
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& from = other.entries_[i];
        entries_[i].begin = from.begin;
        entries_[i].end = from.end;
        entries_[i].changed = from.changed;
        entries_[i].flat = from.flat;
        entries_[i].written = from.written;
        if (from.parsed)
            entries_[i].parsed = std::make_unique<Json::Value>(*from.parsed);
    }
}

bool SessionList::read(const QByteArray& text, QStringList* boundsLog)
{
    // The split fills a local vector, so a refused text returns before text_ or entries_ is
    // touched.
    std::vector<JsonSlices::Element> elements;
    if (!JsonSlices::splitArray(viewOf(text), &elements))
        return false;
    text_ = text;
    entries_.clear();
    entries_.resize(elements.size());
    for (size_t i = 0; i < elements.size(); ++i) {
        Entry& entry = entries_[i];
        entry.begin = elements[i].span.begin;
        entry.end = elements[i].span.end;
        entry.flat = elements[i].flat;
        // A session that is not flat skips the layout test and stays unwritten, so render writes
        // it anew.
        entry.written = entry.flat && JsonSlices::inWriterLayout(viewOf(slice(entry)));
        // A string within the shortest bound cannot be cut: the few sessions
        // past it are parsed now and only kept changed when something was cut.
        if (elements[i].longestString <= size_t(SessionBounds::nameBytes))
            continue;
        entry.parsed = std::make_unique<Json::Value>(parseJson(slice(entry)));
        const QStringList cuts = SessionBounds::applyToSession(*entry.parsed, int(i) + 1);
        // The stored text still has the uncut string; this flag keeps render from copying it back
        // to the file.
        entry.changed = !cuts.isEmpty();
        if (boundsLog)
            *boundsLog += cuts;
    }
    return true;
}

JsonSlices::Member SessionList::findMember(const Entry& entry, std::string_view object, const char* key,
                                           JsonSlices::Span* value)
{
    return entry.flat ? JsonSlices::findFlatMember(object, key, value) : JsonSlices::findMember(object, key, value);
}

// Wraps the bytes of text_ without copying them. A view taken of the result therefore outlives the
// temporary QByteArray, but not the text itself.
QByteArray SessionList::slice(const Entry& entry) const
{
    return QByteArray::fromRawData(text_.constData() + entry.begin, int(entry.end - entry.begin));
}

// The index is not checked, here or in the other methods taking one: it must lie between 0 and
// size() - 1.
const Json::Value& SessionList::at(int index) const
{
    const Entry& entry = entries_[size_t(index)];
    if (!entry.parsed)
        entry.parsed = std::make_unique<Json::Value>(parseJson(slice(entry)));
    return *entry.parsed;
}

Json::Value SessionList::copy(int index) const
{
    const Entry& entry = entries_[size_t(index)];
    return entry.parsed ? *entry.parsed : parseJson(slice(entry));
}

QString SessionList::text(int index, const char* key) const
{
    const Entry& entry = entries_[size_t(index)];
    if (entry.parsed)
        return SessionFields::text(*entry.parsed, key);
    const std::string_view object = viewOf(slice(entry));
    JsonSlices::Span value;
    QString result;
    // Absent settles the answer. Found does so only if plainText can read the stored bytes;
    // otherwise it ends like Unsure, in a parse below that is not kept.
    switch (findMember(entry, object, key, &value)) {
    case JsonSlices::Member::Absent:
        return QString();
    case JsonSlices::Member::Found:
        if (plainText(object.substr(value.begin, value.end - value.begin), &result))
            return result;
        break;
    case JsonSlices::Member::Unsure:
        break;
    }
    return SessionFields::text(copy(index), key);
}

void SessionList::texts(int index, const char* const* keys, int count, QString* values) const
{
    const Entry& entry = entries_[size_t(index)];
    // Both the bit mask and the array of names have room for 64 keys; longer requests, and
    // sessions without a usable flat text, are read key by key.
    if (!entry.flat || entry.parsed || count > 64) {
        for (int k = 0; k < count; ++k)
            values[k] = text(index, keys[k]);
        return;
    }
    const std::string_view object = viewOf(slice(entry));
    // Members that only a parse can read, one bit each.
    std::uint64_t unsure = 0;
    // The keys measured once, not at every member of the session.
    std::string_view wanted[64];
    for (int k = 0; k < count; ++k) {
        values[k].clear();
        wanted[k] = keys[k];
    }
    JsonSlices::flatMembers(object, [&](std::string_view name, JsonSlices::Span value) {
        for (int k = 0; k < count; ++k) {
            if (name != wanted[k])
                continue;
            // A name met again overrides its earlier value, and its bit is set or cleared anew, so
            // the last one visited decides. The loop runs on after a match, which also fills a key
            // that was asked for twice.
            const std::uint64_t bit = std::uint64_t(1) << k;
            unsure = plainText(object.substr(value.begin, value.end - value.begin), &values[k]) ? unsure & ~bit
                                                                                                 : unsure | bit;
        }
    });
    // With only bit 2 set, just keys[2] is read again through a parse; with no bit set the loop
    // ends at once.
    for (int k = 0; unsure && k < count; ++k) {
        if (unsure & (std::uint64_t(1) << k))
            values[k] = SessionFields::text(copy(index), keys[k]);
    }
}

bool SessionList::plainTexts(int index, const char* const* keys, int count, std::string_view* values) const
{
    const Entry& entry = entries_[size_t(index)];
    // Refused before values is written to; a false from the scan below may instead leave some
    // views filled.
    if (!entry.flat || entry.parsed || count > 64)
        return false;
    const std::string_view object = viewOf(slice(entry));
    std::string_view wanted[64];
    for (int k = 0; k < count; ++k) {
        values[k] = std::string_view();
        wanted[k] = keys[k];
    }
    bool plain = true;
    JsonSlices::flatMembers(object, [&](std::string_view name, JsonSlices::Span value) {
        for (int k = 0; k < count; ++k) {
            if (name != wanted[k])
                continue;
            const std::string_view stored = object.substr(value.begin, value.end - value.begin);
            // A number, boolean or null also clears plain, though plainText could read it: the
            // caller is promised the bytes of a string. The size test keeps a lone quote from
            // counting as both ends.
            if (stored.size() < 2 || stored.front() != '"' || stored.back() != '"'
                || stored.find('\\') != std::string_view::npos)
                plain = false;
            else
                values[k] = stored.substr(1, stored.size() - 2);
        }
    });
    // The views point into text_, so they must be dropped before read loads another text or the
    // list is destroyed.
    return plain;
}

bool SessionList::has(int index, const char* key) const
{
    const Entry& entry = entries_[size_t(index)];
    if (entry.parsed)
        return SessionFields::has(*entry.parsed, key);
    JsonSlices::Span value;
    switch (findMember(entry, viewOf(slice(entry)), key, &value)) {
    case JsonSlices::Member::Absent:
        return false;
    case JsonSlices::Member::Found:
        return true;
    case JsonSlices::Member::Unsure:
        break;
    }
    return SessionFields::has(copy(index), key);
}

bool SessionList::textIs(int index, const char* key, const QByteArray& utf8) const
{
    const Entry& entry = entries_[size_t(index)];
    if (!entry.parsed) {
        const std::string_view object = viewOf(slice(entry));
        // Most sessions do not hold the bytes anywhere, written with escapes
        // or not: no member is looked at.
        if (!utf8.isEmpty() && object.find(viewOf(utf8)) == std::string_view::npos
            && object.find('\\') == std::string_view::npos)
            return false;
        JsonSlices::Span value;
        const JsonSlices::Member found = findMember(entry, object, key, &value);
        // An absent member reads as empty text, so it equals empty bytes and nothing else.
        if (found == JsonSlices::Member::Absent)
            return utf8.isEmpty();
        const std::string_view stored = object.substr(value.begin, value.end - value.begin);
        // An unescaped string can be compared byte by byte, without building a QString.
        if (found == JsonSlices::Member::Found && stored.size() >= 2 && stored.front() == '"'
            && stored.find('\\') == std::string_view::npos)
            return stored.substr(1, stored.size() - 2) == viewOf(utf8);
    }
    // Parsed sessions, escaped strings and other kinds of value end here: a stored number 22
    // matches the bytes "22", as text gives it in decimal.
    return text(index, key) == QString::fromUtf8(utf8);
}

QString SessionList::label(int index) const
{
    const QString label = text(index, "session.label");
    // Only an empty label costs a copy or a parse, as readSessionLabel needs the whole session.
    return label.isEmpty() ? readSessionLabel(copy(index)) : label;
}

int SessionList::indexOf(const char* key, const QString& value) const
{
    // Converted once, since the search may compare it with every session.
    const QByteArray utf8 = value.toUtf8();
    for (int i = 0; i < size(); ++i) {
        if (textIs(i, key, utf8))
            return i;
    }
    return -1;
}

void SessionList::append(const Json::Value& session)
{
    Entry entry;
    entry.parsed = std::make_unique<Json::Value>(session);
    // The entry has no place in the text, its offsets both being 0; the flag keeps render from
    // copying that empty slice.
    entry.changed = true;
    entries_.push_back(std::move(entry));
}

void SessionList::replace(int index, const Json::Value& session)
{
    Entry& entry = entries_[size_t(index)];
    // The new value is built before the old one is freed, so session may be a reference obtained
    // from at. The old offsets remain but are no longer read.
    entry.parsed = std::make_unique<Json::Value>(session);
    entry.changed = true;
}

void SessionList::remove(int index)
{
    // The session's bytes stay in text_, which keeps the other entries' offsets right; later
    // sessions move down one index.
    entries_.erase(entries_.begin() + index);
}

QByteArray SessionList::render() const
{
    // The loop's framing would put a line break between the brackets of an empty array.
    if (entries_.empty())
        return QByteArrayLiteral("[]\n");
    QByteArray out;
    out.reserve(text_.size() + 64);
    out += "[\n";
    for (size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        out += "    ";
        // Being parsed is no reason to write anew: a session that was only looked at through at is
        // still copied from the text.
        if (entry.changed || !entry.written) {
            // The writer's layout one level in: every line indented once more.
            QByteArray value = renderJson(entry.parsed ? *entry.parsed : copy(int(i)));
            // The last byte goes before the indenting: a newline left there would become an
            // indented line of its own ahead of the comma.
            value.chop(1);
            out += value.replace('\n', "\n    ");
        } else {
            // Copied without indenting, because its inner lines already carry the indentation they
            // have in the file.
            out += slice(entry);
        }
        out += i + 1 < entries_.size() ? ",\n" : "\n";
    }
    out += "]\n";
    return out;
}

int SessionList::parsedCount() const
{
    // Counts appended and replaced sessions too, and those read parsed for a long string even if
    // nothing was cut.
    int count = 0;
    for (const Entry& entry : entries_)
        count += entry.parsed ? 1 : 0;
    return count;
}
