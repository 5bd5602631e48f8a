#include "widgets/FuzzyMatcher.h"

#include <QColor>

namespace {

constexpr int kKindOther = 1;
constexpr int kRunStep = 2;
constexpr int kKindHump = 3;
constexpr int kKindPunct = 4;
constexpr int kKindWordStart = 5;
constexpr int32_t kBudget = 65536;

// Classification of one code unit; the ASCII range is looked up.
struct UnitTraits {
    bool space[128];
    bool punct[128];
    bool upper[128];
    uint16_t lower[128];
    UnitTraits()
    {
        for (int c = 0; c < 128; ++c) {
            const QChar ch(static_cast<ushort>(c));
            space[c] = ch.isSpace();
            punct[c] = ch.isPunct();
            upper[c] = ch.category() == QChar::Letter_Uppercase;
            lower[c] = ch.toLower().unicode();
        }
    }
};

const UnitTraits& traits()
{
    static const UnitTraits t;
    return t;
}

inline bool isSpaceUnit(uint32_t u)
{
    return u < 128 ? traits().space[u] : QChar(static_cast<ushort>(u)).isSpace();
}
inline bool isPunctUnit(uint32_t u)
{
    return u < 128 ? traits().punct[u] : QChar(static_cast<ushort>(u)).isPunct();
}
inline bool isUpperUnit(uint32_t u)
{
    return u < 128 ? traits().upper[u] : QChar(static_cast<ushort>(u)).category() == QChar::Letter_Uppercase;
}
inline uint16_t lowerUnit(uint32_t u)
{
    return u < 128 ? traits().lower[u] : QChar(static_cast<ushort>(u)).toLower().unicode();
}

template <typename Unit>
inline int positionKind(const Unit* text, uint32_t i)
{
    if (i == 0)
        return kKindWordStart;
    const uint32_t before = text[i - 1];
    if (isSpaceUnit(before))
        return kKindWordStart;
    if (isPunctUnit(before))
        return kKindPunct;
    if (isUpperUnit(text[i]) && !isUpperUnit(before))
        return kKindHump;
    return kKindOther;
}

inline bool isBoundaryKind(int kind)
{
    return kind == kKindHump || kind == kKindPunct || kind == kKindWordStart;
}

std::vector<uint16_t> lowered(const ushort* units, int length)
{
    std::vector<uint16_t> out(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] = lowerUnit(units[i]);
    return out;
}

} // namespace

FuzzyMatcher::FuzzyMatcher(int mode)
{
    setPattern(std::string());
    setMode(mode);
}

FuzzyMatcher::FuzzyMatcher(const std::string& pattern, int mode)
{
    setPattern(pattern);
    setMode(mode);
}

void FuzzyMatcher::setPattern(const std::string& pattern)
{
    patternBytes_ = pattern;
    nonAscii_ = false;
    for (unsigned char c : pattern) {
        if (c >= 0x80) {
            nonAscii_ = true;
            break;
        }
    }
    patternText_ = QString::fromUtf8(pattern.data(), static_cast<int>(pattern.size()));
    patternLength_ = static_cast<uint32_t>(patternText_.size());
    textLength_ = 0;
    best_.assign(patternLength_, 0);
    work_.assign(patternLength_, 0);
    lowerBound_.assign(patternLength_, 0);
    lowerText_ = lowered(patternText_.utf16(), patternText_.size());
    lowerBytes_.clear();
    if (!nonAscii_) {
        for (unsigned char c : pattern)
            lowerBytes_.push_back(lowerUnit(c));
    }
}

void FuzzyMatcher::setMode(int mode)
{
    mode_ = static_cast<uint8_t>(mode);
    const uint8_t table[6] = {1, 1, 3, 3, 3, static_cast<uint8_t>(mode == FuzzyWordStart ? 4 : 3)};
    std::copy(table, table + 6, weights_);
}

int32_t FuzzyMatcher::match(const std::string& text)
{
    for (unsigned char c : text) {
        if (c >= 0x80)
            return matchText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
    }
    if (nonAscii_) {
        textLength_ = static_cast<uint32_t>(text.size());
        wholeText_ = false;
        return 0;
    }
    return matchUnits(reinterpret_cast<const unsigned char*>(text.data()), static_cast<uint32_t>(text.size()),
                      lowerBytes_, reinterpret_cast<const unsigned char*>(patternBytes_.data()));
}

int32_t FuzzyMatcher::matchText(const QString& text)
{
    return matchUnits(text.utf16(), static_cast<uint32_t>(text.size()), lowerText_, patternText_.utf16());
}

template <typename Unit>
int32_t FuzzyMatcher::matchUnits(const Unit* text, uint32_t textLength, const std::vector<uint16_t>& lowerPattern,
                                 const Unit* pattern)
{
    const uint32_t n = patternLength_;
    const uint32_t t = textLength;
    textLength_ = t;
    wholeText_ = false;
    if (n == 0) {
        wholeText_ = true;
        return 100;
    }
    if (n > t)
        return 0;

    if (n == t) {
        int32_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) {
            if (lowerUnit(text[i]) != lowerPattern[i])
                return 0;
            sum += weights_[kRunStep] * static_cast<int32_t>(i + 1);
            if (text[i] == pattern[i])
                sum += 1;
        }
        wholeText_ = true;
        for (uint32_t k = 0; k < n; ++k)
            best_[k] = static_cast<int32_t>(k);
        return sum + 4 * static_cast<int32_t>(n);
    }

    // Forward pass: the earliest position each character can take; most
    // candidates that do not match are rejected here.
    uint32_t from = 0;
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t want = lowerPattern[k];
        while (from < t && lowerUnit(text[from]) != want)
            ++from;
        if (from >= t)
            return 0;
        lowerBound_[k] = static_cast<int32_t>(from);
        work_[k] = static_cast<int32_t>(from);
        ++from;
    }

    cells_.assign(static_cast<size_t>(n) * t, 0);
    for (uint32_t k = 0; k < n; ++k) {
        const uint16_t want = lowerPattern[k];
        const uint32_t last = t - n + k;
        uint8_t* row = cells_.data() + static_cast<size_t>(k) * t;
        for (uint32_t i = static_cast<uint32_t>(lowerBound_[k]); i <= last; ++i) {
            if (lowerUnit(text[i]) != want)
                continue;
            const bool exact = isUpperUnit(text[i]) && text[i] == pattern[k];
            row[i] = static_cast<uint8_t>(2 * positionKind(text, i) + (exact ? 1 : 0));
        }
    }

    if (mode_ == FuzzyAnchored && n >= 2) {
        uint8_t* row0 = cells_.data();
        const uint8_t* row1 = cells_.data() + t;
        int32_t start = -1;
        for (uint32_t i = static_cast<uint32_t>(lowerBound_[0]); i <= t - n; ++i) {
            if (row0[i] < 2)
                continue;
            if ((row0[i] >> 1) == kKindOther && row1[i + 1] < 2) {
                row0[i] = 0;
                continue;
            }
            if (start < 0)
                start = static_cast<int32_t>(i);
        }
        if (start < 0)
            return 0;
        work_[0] = start;
    }
    return walk(t);
}

int32_t FuzzyMatcher::walk(uint32_t t)
{
    const uint32_t n = patternLength_;
    // next_[k * (t + 1) + i]: the first matched cell of row k at or after i.
    const size_t stride = static_cast<size_t>(t) + 1;
    next_.assign(static_cast<size_t>(n) * stride, -1);
    for (uint32_t k = 0; k < n; ++k) {
        const uint8_t* row = cells_.data() + static_cast<size_t>(k) * t;
        int32_t* nx = next_.data() + static_cast<size_t>(k) * stride;
        const uint32_t limit = t - n + k + 1;
        int32_t following = -1;
        for (uint32_t i = t; i-- > 0;) {
            if (i < limit && row[i] >= 2)
                following = static_cast<int32_t>(i);
            nx[i] = following;
        }
    }
    auto nextCell = [&](uint32_t k, int32_t from) -> int32_t {
        if (from < 0 || static_cast<uint32_t>(from) >= t)
            return -1;
        return next_[static_cast<size_t>(k) * stride + static_cast<size_t>(from)];
    };

    int32_t* pos = work_.data();
    // Places characters first..n-1 after their predecessors; returns the first
    // that found no cell, or n when the tuple is complete.
    auto place = [&](uint32_t first) -> uint32_t {
        for (uint32_t j = first; j < n; ++j) {
            const int32_t cell = nextCell(j, pos[j - 1] + 1);
            if (cell < 0)
                return j;
            pos[j] = cell;
        }
        return n;
    };

    uint32_t placed = mode_ == FuzzyAnchored && n >= 2 ? place(1) : n;
    int32_t bestSum = 0;
    int32_t steps = 0;
    for (;;) {
        ++steps;
        if (placed == n) {
            const int32_t sum = scoreTuple(pos, t);
            if (sum > bestSum) {
                bestSum = sum;
                std::copy(pos, pos + n, best_.begin());
            }
            if (steps >= kBudget)
                break;
            ++steps;
        }
        // Advance: the last placed character moves on, carrying leftwards
        // when its row is exhausted.
        int64_t k = static_cast<int64_t>(placed == n ? n - 1 : placed - 1);
        for (; k >= 0; --k) {
            const auto row = static_cast<uint32_t>(k);
            const int32_t cell = nextCell(row, pos[row] + 1);
            if (cell >= 0) {
                pos[row] = cell;
                break;
            }
        }
        if (k < 0)
            break;
        placed = place(static_cast<uint32_t>(k) + 1);
    }
    return bestSum;
}

int32_t FuzzyMatcher::scoreTuple(const int32_t* positions, uint32_t t) const
{
    int32_t sum = 0;
    int32_t run = 0;
    int previousKind = 0;
    for (uint32_t k = 0; k < patternLength_; ++k) {
        const uint8_t cell = cells_[static_cast<size_t>(k) * t + static_cast<size_t>(positions[k])];
        const int kind = cell >> 1;
        if (k > 0) {
            if ((isBoundaryKind(previousKind) && isBoundaryKind(kind)) || positions[k] == positions[k - 1] + 1)
                run += weights_[kRunStep];
            else
                run = 0;
        }
        sum += weights_[kind] + run + (cell & 1);
        previousKind = kind;
    }
    return sum;
}

double FuzzyMatcher::score(const QString& text)
{
    const int32_t value = matchText(text);
    if (value <= 0)
        return 0.0;
    const ushort* units = text.utf16();
    int64_t w = 0;
    for (uint32_t i = 0; i < static_cast<uint32_t>(text.size()); ++i)
        w += positionKind(units, i);
    // An empty text has no characters to weigh: it ranks by its value alone.
    if (w == 0)
        return static_cast<double>(value);
    return static_cast<double>(value) + 1.0 / static_cast<double>(w);
}

QString FuzzyMatcher::highlightHtml(const QString& text, const QColor& foreground, const QColor& background)
{
    const int32_t value = matchText(text);
    if (patternLength_ == 0 || value <= 0)
        return text.toHtmlEscaped();

    QString open;
    QString close;
    if (!foreground.isValid() && !background.isValid()) {
        open = QStringLiteral("<b>");
        close = QStringLiteral("</b>");
    } else {
        auto colourName = [](const QColor& c) {
            return c.isValid() ? c.name(QColor::HexArgb) : QStringLiteral("transparent");
        };
        open = QStringLiteral("<span style=\"color: %1; background-color: %2\"><b>")
                   .arg(colourName(foreground), colourName(background));
        close = QStringLiteral("</b></span>");
    }
    if (wholeText_)
        return open + text.toHtmlEscaped() + close;

    QString marked = text;
    for (int64_t k = static_cast<int64_t>(patternLength_) - 1; k >= 0; --k) {
        const auto i = static_cast<size_t>(k);
        const int32_t p = best_[i];
        if (i + 1 == patternLength_ || best_[i + 1] != p + 1)
            marked.insert(p + 1, QChar(0x0002));
        if (i == 0 || best_[i - 1] != p - 1)
            marked.insert(p, QChar(0x0001));
    }
    QString html = marked.toHtmlEscaped();
    html.replace(QChar(0x0001), open);
    html.replace(QChar(0x0002), close);
    return html;
}
