/*
 * Makes hidden characters readable by putting their names in angle brackets. visibleText first
 * finds the stretch between the blanks at both ends, then names everything outside it and the
 * control and bidirectional characters within it.
 */
#include "text/layout/VisibleText.h"

#include "text/layout/ControlCharName.h"

#include <QString>

#include <algorithm>

namespace {

bool isControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }

// The bidirectional controls: the marks, embeddings, overrides and isolates.
const char* bidiControlName(char16_t c)
{
    switch (c) {
    case 0x061C: return "ALM";
    case 0x200E: return "LRM";
    case 0x200F: return "RLM";
    case 0x202A: return "LRE";
    case 0x202B: return "RLE";
    case 0x202C: return "PDF";
    case 0x202D: return "LRO";
    case 0x202E: return "RLO";
    case 0x2066: return "LRI";
    case 0x2067: return "RLI";
    case 0x2068: return "FSI";
    case 0x2069: return "PDI";
    default: return nullptr;
    }
}

// What shows as nothing or as white space at an end of a name.
bool isBlank(char16_t c)
{
    // QChar::isSpace does not count the zero-width characters, the word joiner or the byte order
    // mark, so they are tested here.
    return QChar::isSpace(c) || (c >= 0x200B && c <= 0x200D) || c == 0x2060 || c == 0xFEFF;
}

QString nameOf(char16_t c)
{
    // Spaces arrive here only from the ends of a text, as those inside it are kept.
    if (c == 0x20)
        return QStringLiteral("SP");
    if (const char* bidi = bidiControlName(c))
        return QString::fromLatin1(bidi);
    return controlCharName(c);
}

} // namespace

QString visibleText(const QString& text)
{
    const auto begin = reinterpret_cast<const char16_t*>(text.utf16());
    const auto end = begin + text.size();
    const char16_t* firstKept = std::find_if(begin, end, [](char16_t c) { return !isBlank(c); });
    const char16_t* lastKept = end;
    // In a text of blanks alone firstKept is already the end, so this loop does not run and each
    // character gets named.
    while (lastKept > firstKept && isBlank(lastKept[-1]))
        --lastKept;
    const auto hidden = [](char16_t c) { return isControl(c) || bidiControlName(c) != nullptr; };
    if (firstKept == begin && lastKept == end && std::none_of(begin, end, hidden))
        return text;
    QString shown;
    shown.reserve(text.size() + 8);
    for (const char16_t* at = begin; at != end; ++at) {
        if (at < firstKept || at >= lastKept || hidden(*at))
            shown += QLatin1Char('<') + nameOf(*at) + QLatin1Char('>');
        else
            shown += QChar(*at);
    }
    return shown;
}
