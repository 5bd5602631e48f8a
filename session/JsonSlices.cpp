/*
 * Finds where values lie in JSON text and reports them as byte offsets, without building any
 * values. Scanner is a cursor that checks the syntax as it moves; splitArray() runs it over the
 * whole array and findMember() over one object. The flat flag that splitArray() sets is the
 * precondition for findFlatMember(), which searches the raw bytes instead of walking them.
 * inWriterLayout() is a separate, much stricter check that compares the text with one exact
 * layout. Spans are relative to the text passed in, so those of a member count from the start of
 * its object.
 */
#include "session/JsonSlices.h"

#include <algorithm>
#include <cstring>

namespace {

// The reader gives up past this nesting; so does the scan.
constexpr int depthLimit = 1000;

// A cursor over text it does not own, so the text must outlive it. Scanning methods return false
// on malformed input and may leave the cursor anywhere, so a scan cannot go on after a failure.
// Along the way it gathers the facts splitArray() reports per element.
class Scanner {
public:
    explicit Scanner(std::string_view text)
        : begin_(text.data())
        , p_(text.data())
        , end_(text.data() + text.size())
    {
    }

    size_t offset() const { return size_t(p_ - begin_); }
    bool atEnd() const { return p_ >= end_; }
    // The NUL at the end matches no JSON character, so callers can compare without a bounds check.
    // A NUL byte in the text looks the same; atEnd() tells them apart.
    char peek() const { return p_ < end_ ? *p_ : '\0'; }
    // Unchecked: call it only after peek() has shown a character to step over.
    void advance() { ++p_; }
    size_t longest() const { return longest_; }
    bool flat() const { return !nested_ && !irregular_; }
    // Forgets what was gathered but keeps the position, so that each element is judged by itself.
    void resetElement()
    {
        longest_ = 0;
        nested_ = false;
        irregular_ = false;
    }

    // Blanks and comments.
    bool skipSpace()
    {
        for (;;) {
            while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
                ++p_;
            if (end_ - p_ < 2 || *p_ != '/')
                return true;
            // Set for any slash found where a blank may stand. A comment could hold quotes and
            // colons that a plain byte search would take for a member.
            irregular_ = true;
            if (p_[1] == '/') {
                p_ = std::find(p_ + 2, end_, '\n');
            } else if (p_[1] == '*') {
                const char* close = nullptr;
                for (const char* q = p_ + 2; q + 1 < end_; ++q) {
                    if (q[0] == '*' && q[1] == '/') {
                        close = q;
                        break;
                    }
                }
                if (!close)
                    return false;
                p_ = close + 2;
            } else {
                return true;
            }
        }
    }

    // A string from its opening quote; escapes sets whether it held any.
    bool string(bool* escapes = nullptr)
    {
        // The caller has to stand on the opening quote; it is skipped without a check.
        const char* start = ++p_;
        bool escaped = false;
        for (;;) {
            // Whole runs without escapes at a time: most strings have none.
            const auto* quote = static_cast<const char*>(std::memchr(p_, '"', size_t(end_ - p_)));
            if (!quote)
                return false;
            // The quote found may itself be escaped, so a backslash before it is handled first. In
            // "a\"b" the first search stops at the inner quote; the cursor then moves past that
            // escape and searches again.
            const auto* slash = static_cast<const char*>(std::memchr(p_, '\\', size_t(quote - p_)));
            if (!slash) {
                p_ = quote;
                break;
            }
            escaped = true;
            p_ = slash + 1;
            if (p_ >= end_)
                return false;
            // Four hex digits must follow; the loop ends on the last one, and the step below
            // leaves it. Other escaped characters are accepted whatever they are.
            if (*p_ == 'u') {
                for (int i = 0; i < 4; ++i) {
                    if (++p_ >= end_ || !isHex(*p_))
                        return false;
                }
            }
            ++p_;
        }
        // Counts the stored bytes between the quotes, so an escape such as \n counts as two.
        longest_ = std::max(longest_, size_t(p_ - start));
        ++p_;
        if (escapes)
            *escapes = escaped;
        return true;
    }

    // Calls container(), which calls back with depth + 1 for what it holds. The limit therefore
    // also bounds the recursion, so deeply nested text fails instead of exhausting the stack.
    bool value(int depth)
    {
        if (depth > depthLimit || p_ >= end_)
            return false;
        switch (*p_) {
        case '{':
            return container(depth, '}', true);
        case '[':
            return container(depth, ']', false);
        case '"':
            return string();
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return number();
        }
    }

private:
    static bool isHex(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    bool word(std::string_view text)
    {
        if (size_t(end_ - p_) < text.size() || std::string_view(p_, text.size()) != text)
            return false;
        p_ += text.size();
        return true;
    }

    void digits()
    {
        while (p_ < end_ && isDigit(*p_))
            ++p_;
    }

    // As loose as the reader's: every run of digits may be empty ("-", "1.").
    bool number()
    {
        // Only the start is checked here. Trailing rubbish, as in "12x", is left for the caller,
        // which fails on finding neither a comma nor a closing bracket.
        if (p_ >= end_ || (*p_ != '-' && !isDigit(*p_)))
            return false;
        if (*p_ == '-')
            ++p_;
        digits();
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            digits();
        }
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            digits();
        }
        return true;
    }

    // Members or elements up to the closing bracket; a comma may end the list.
    bool container(int depth, char close, bool members)
    {
        // An array element is scanned at depth 1, so its own brackets do not count as nesting, but
        // any container within it does.
        nested_ = nested_ || depth > 1;
        ++p_;
        for (;;) {
            if (!skipSpace() || p_ >= end_)
                return false;
            // Tested at the top of each round, which accepts both an empty container and a comma
            // before the bracket.
            if (*p_ == close) {
                ++p_;
                return true;
            }
            if (members) {
                bool escapes = false;
                if (*p_ != '"' || !string(&escapes) || !skipSpace() || p_ >= end_ || *p_ != ':')
                    return false;
                irregular_ = irregular_ || escapes;
                ++p_;
                if (!skipSpace())
                    return false;
            }
            if (!value(depth + 1) || !skipSpace() || p_ >= end_)
                return false;
            if (*p_ == ',')
                ++p_;
            else if (*p_ != close)
                return false;
        }
    }

    const char* begin_;
    const char* p_;
    const char* end_;
    size_t longest_ = 0;
    bool nested_ = false;
    bool irregular_ = false;
};

} // namespace

// For [{"a":1},[2]] the spans are 1 to 8 and 9 to 12, end exclusive; the first element is flat,
// the second is not. The output is only replaced on success, and text after the closing bracket is
// not looked at.
bool JsonSlices::splitArray(std::string_view text, std::vector<Element>* elements)
{
    Scanner scan(text);
    std::vector<Element> found;
    if (!scan.skipSpace() || scan.peek() != '[')
        return false;
    scan.advance();
    for (;;) {
        if (!scan.skipSpace() || scan.atEnd())
            return false;
        if (scan.peek() == ']')
            break;
        Element element;
        element.span.begin = scan.offset();
        // Comes after the blanks are skipped, so a comment between elements does not cost the next
        // one its flat flag.
        scan.resetElement();
        if (!scan.value(1))
            return false;
        element.span.end = scan.offset();
        element.longestString = scan.longest();
        // A lone scalar is neither nested nor irregular, hence the extra test for an opening
        // brace.
        element.flat = scan.flat() && text[element.span.begin] == '{';
        found.push_back(element);
        if (!scan.skipSpace() || scan.atEnd())
            return false;
        if (scan.peek() == ',')
            scan.advance();
        else if (scan.peek() != ']')
            return false;
    }
    *elements = std::move(found);
    return true;
}

// Walks the members in order and, if the text breaks off or is malformed, returns what it has
// found so far.
JsonSlices::Member JsonSlices::findMember(std::string_view object, std::string_view name, Span* value)
{
    Scanner scan(object);
    if (scan.peek() != '{')
        return Member::Absent;
    scan.advance();
    Member result = Member::Absent;
    for (;;) {
        if (!scan.skipSpace() || scan.atEnd() || scan.peek() != '"')
            return result;
        const size_t nameBegin = scan.offset() + 1;
        bool escapes = false;
        if (!scan.string(&escapes))
            return result;
        // Gives up even if the name was already found, since this later member could be a
        // duplicate that overrides it. The span may have been written by then and must not be
        // used.
        if (escapes)
            return Member::Unsure;
        // The offset is now past the closing quote. In {"ab":5} the name begins at 2 and the
        // offset is 5, which gives a length of 5 - 1 - 2 = 2.
        const bool wanted = object.substr(nameBegin, scan.offset() - 1 - nameBegin) == name;
        if (!scan.skipSpace() || scan.peek() != ':')
            return result;
        scan.advance();
        if (!scan.skipSpace())
            return result;
        const size_t valueBegin = scan.offset();
        if (!scan.value(1))
            return result;
        // The walk goes on after a match, so that the last of several equal names wins.
        if (wanted) {
            *value = {valueBegin, scan.offset()};
            result = Member::Found;
        }
        if (!scan.skipSpace() || scan.peek() != ',')
            return result;
        scan.advance();
    }
}

// Only valid for an element marked flat: nested objects could hold the same name, and comments or
// escaped names would mislead the search. In {"a":"b","b":1} a search for b first hits the value,
// which no colon follows, then the name, and yields the span 13 to 14. Later hits overwrite
// earlier ones, so duplicates resolve as in findMember().
JsonSlices::Member JsonSlices::findFlatMember(std::string_view object, std::string_view name, Span* value)
{
    Member result = Member::Absent;
    const char* const begin = object.data();
    const char* const end = begin + object.size();
    const char* from = begin;
    while (const auto* hit = static_cast<const char*>(memmem(from, size_t(end - from), name.data(), name.size()))) {
        from = hit + 1;
        const char* after = hit + name.size();
        // A complete string, not inside one: every quote inside a string is
        // escaped, and a name's closing quote never follows a backslash.
        if (hit == begin || hit[-1] != '"' || after >= end || *after != '"')
            continue;
        const char* p = after + 1;
        while (p < end && isBlank(*p))
            ++p;
        if (p >= end || *p != ':')
            continue; // the text of a value
        ++p;
        while (p < end && isBlank(*p))
            ++p;
        *value = {size_t(p - begin), size_t(flatValueEnd(p, end) - begin)};
        result = Member::Found;
    }
    return result;
}

namespace {

// A string as the writer escapes it, from its opening quote; end is past the
// closing one.
bool writerString(std::string_view text, size_t at, size_t* end)
{
    if (at >= text.size() || text[at] != '"')
        return false;
    for (size_t i = at + 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"') {
            *end = i + 1;
            return true;
        }
        if (c < 0x20)
            return false;
        if (c == '\\') {
            if (++i >= text.size())
                return false;
            const char escaped = text[i];
            if (escaped != '"' && escaped != '\\' && escaped != 'n' && escaped != 't' && escaped != 'r'
                && escaped != 'b' && escaped != 'f')
                return false;
        }
    }
    return false;
}

// An integer the way the writer puts it: no sign but a minus, no leading
// zero, no fraction; short enough never to be read as a fraction.
bool writerScalar(std::string_view text, size_t at, size_t* end)
{
    // Only the start of the text is compared; the caller's check of what follows refuses
    // "trueish", and likewise "1.5" after the 1.
    for (std::string_view word : {std::string_view("true"), std::string_view("false"), std::string_view("null")}) {
        if (text.substr(at, word.size()) == word) {
            *end = at + word.size();
            return true;
        }
    }
    size_t i = at;
    if (i < text.size() && text[i] == '-')
        ++i;
    const size_t digits = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    const size_t count = i - digits;
    // Eighteen digits always fit a signed 64-bit integer. "0" passes, while "007" fails for its
    // leading zero and "-0" because its digits do not start where the value does.
    if (count == 0 || count > 18 || (text[digits] == '0' && (count > 1 || digits != at)))
        return false;
    *end = i;
    return true;
}

} // namespace

bool JsonSlices::inWriterLayout(std::string_view object)
{
    // An empty object has no line breaks, so it would fail the checks below.
    if (object == "{}")
        return true;
    if (object.substr(0, 2) != "{\n")
        return false;
    size_t at = 2;
    std::string_view previous;
    for (bool first = true;; first = false) {
        if (object.substr(at, 8) != "        ")
            return false;
        at += 8;
        size_t nameEnd = 0;
        if (!writerString(object, at, &nameEnd))
            return false;
        const std::string_view name = object.substr(at + 1, nameEnd - at - 2);
        // Strictly ascending, so a repeated name is refused as well. The first name is exempt
        // because an empty one would not sort after the empty start value.
        if (!first && !(previous < name))
            return false;
        previous = name;
        if (name.find('\\') != std::string_view::npos || object.substr(nameEnd, 3) != " : ")
            return false;
        at = nameEnd + 3;
        size_t valueEnd = 0;
        if (!(object.substr(at, 1) == "\"" ? writerString(object, at, &valueEnd) : writerScalar(object, at, &valueEnd)))
            return false;
        at = valueEnd;
        // Compares the whole remainder, so nothing may follow the closing brace.
        if (object.substr(at) == "\n    }")
            return true;
        if (object.substr(at, 2) != ",\n")
            return false;
        at += 2;
    }
}
