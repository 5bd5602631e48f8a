/*
 * Fills the text of a match's groups into end patterns and scope names. Both substitutions copy
 * their source in one scan from left to right and ask the caller's groupText for each group they
 * meet; what it returns goes to the output and is not scanned again. Text bound for a pattern is
 * escaped first, while text bound for a scope name goes in as it is or case-mapped.
 */
#include "lang/grammar/CaptureText.h"

#include <cstring>

namespace {

bool isDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

bool isPatternSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

QByteArray mapAsciiCase(QByteArray text, bool upper)
{
    for (char& c : text) {
        if (upper && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
        else if (!upper && c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    }
    return text;
}

// Reads the digits at i; the group number, or -1 when too long to be one.
int readGroupNumber(const QByteArray& text, int& i)
{
    int64_t number = 0;
    const int first = i;
    while (i < text.size() && isDigitByte(text[i])) {
        number = number * 10 + (text[i] - '0');
        // Clamping at each digit prevents overflow: 12345678 is cut to 1000000 at its seventh
        // digit and again at the eighth, while i still moves past the whole run.
        if (number > 1000000)
            number = 1000000;
        ++i;
    }
    // No digit at i gives -1 and leaves i unmoved.
    return i == first ? -1 : static_cast<int>(number);
}

} // namespace

QByteArray escapeForPattern(const QByteArray& text)
{
    static const char special[] = "-\\{}*+?|^$.,[]()#";
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        // strchr also finds the terminating zero, so without the first test a zero byte would get
        // a backslash.
        if ((c != 0 && std::strchr(special, c)) || isPatternSpace(c))
            out += '\\';
        out += c;
    }
    return out;
}

QByteArray substituteBackReferences(const QByteArray& source, const GroupText& groupText)
{
    QByteArray out;
    for (int i = 0; i < source.size(); ++i) {
        if (source[i] == '\\' && i + 1 < source.size() && isDigitByte(source[i + 1])) {
            // One digit is read: \12 is group 1 followed by a plain 2.
            out += escapeForPattern(groupText(source[i + 1] - '0'));
            ++i;
        } else {
            out += source[i];
        }
    }
    return out;
}

QByteArray substituteCaptureNames(const QByteArray& name, const GroupText& groupText)
{
    QByteArray out;
    for (int i = 0; i < name.size();) {
        if (name[i] != '$') {
            out += name[i++];
            continue;
        }
        int at = i + 1;
        const int plain = readGroupNumber(name, at);
        if (plain >= 0) {
            out += groupText(plain);
            i = at;
            continue;
        }
        if (at < name.size() && name[at] == '{') {
            int digits = at + 1;
            const int group = readGroupNumber(name, digits);
            const char* forms[] = {":/downcase}", ":/upcase}"};
            bool done = false;
            for (int f = 0; f < 2 && group >= 0 && !done; ++f) {
                const int length = static_cast<int>(std::strlen(forms[f]));
                if (name.mid(digits, length) == forms[f]) {
                    out += mapAsciiCase(groupText(group), f == 1);
                    i = digits + length;
                    done = true;
                }
            }
            if (done)
                continue;
        }
        // Any other form, such as ${1:/other}, keeps its dollar sign and the scan goes on at the
        // next byte.
        out += name[i++];
    }
    return out;
}
