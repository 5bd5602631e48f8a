#include "text/editor/SnippetTemplate.h"

#include <algorithm>
#include <cctype>

namespace {

// A digits-only name without its leading zeros; false for any other name.
bool numberOf(const std::string& name, std::string* digits)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (c < '0' || c > '9')
            return false;
    const size_t first = name.find_first_not_of('0');
    *digits = first == std::string::npos ? std::string() : name.substr(first);
    return true;
}

// Ranks: 0 a positive number, 1 no number, 2 the number 0.
int rankOf(const std::string& name, std::string* digits)
{
    if (!numberOf(name, digits))
        return 1;
    return digits->empty() ? 2 : 0;
}

bool isBlank(char c)
{
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string trimmed(const std::string& s)
{
    size_t b = 0;
    size_t e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

} // namespace

bool SnippetNameLess::operator()(const std::string& a, const std::string& b) const
{
    std::string da;
    std::string db;
    const int ra = rankOf(a, &da);
    const int rb = rankOf(b, &db);
    if (ra != rb)
        return ra < rb;
    if (ra == 0) {
        // Numbers of any length compare without overflow: longer is larger.
        if (da.size() != db.size())
            return da.size() < db.size();
        return da < db;
    }
    if (ra == 1)
        return a < b;
    return false;
}

SnippetTemplate::SnippetTemplate(const std::string& text) : text_(text)
{
    parse();
    resolvePlaceholders();
}

// One pass over the input that writes the visible text as it goes: stop syntax
// is cut only from the tail of what was written (everything after the
// innermost open "${" belongs to that stop), so plain stops cost nothing and a
// braced stop costs its own length, never the length of the whole snippet.
void SnippetTemplate::parse()
{
    const std::string in = std::move(text_);
    std::string out;
    out.reserve(in.size());
    // Backslashes that end out at each length, so that the escape test does
    // not count the same run again after a stop has been cut away behind it.
    std::vector<int32_t> slashes(1, 0);
    auto append = [&](char c) {
        out.push_back(c);
        slashes.push_back(c == '\\' ? slashes.back() + 1 : 0);
    };
    auto truncate = [&](size_t length) {
        out.resize(length);
        slashes.resize(length + 1);
    };
    struct Open {
        size_t at;
        size_t firstStop;
    };
    std::vector<Open> open;

    const size_t n = in.size();
    for (size_t i = 0; i < n; ++i) {
        const char c = in[i];
        const bool escaped = (slashes.back() & 1) != 0;
        const bool mayStop = stops_.size() < kMaxStops;
        if (c == '$' && !escaped && i + 1 < n && mayStop) {
            const char next = in[i + 1];
            if (next == '{' && open.size() < static_cast<size_t>(kMaxDepth)) {
                open.push_back({out.size(), stops_.size()});
                append('$');
                append('{');
                ++i;
                continue;
            }
            if (next >= '0' && next <= '9') {
                SnippetStop stop;
                stop.start = stop.end = static_cast<int64_t>(out.size());
                stop.depth = static_cast<int32_t>(open.size());
                stop.name = std::string(1, next);
                stops_.push_back(std::move(stop));
                ++i;
                continue;
            }
        }
        if (c != '}' || escaped || open.empty()) {
            append(c);
            continue;
        }

        const Open frame = open.back();
        open.pop_back();
        const size_t s = frame.at;
        size_t sep = std::string::npos;
        for (size_t k = s + 2; k < out.size(); ++k) {
            if (out[k] == ':' || out[k] == '@') {
                sep = k;
                break;
            }
        }
        SnippetStop stop;
        stop.depth = static_cast<int32_t>(open.size());
        if (sep != std::string::npos) {
            stop.kind = out[sep];
            stop.name = out.substr(s + 2, sep - s - 2);
            stop.text = out.substr(sep + 1);
        } else {
            stop.name = out.substr(s + 2);
        }
        stop.name = trimmed(stop.name);
        if (stop.name.empty() && stop.text.empty()) {
            // "${}", "${:}" and "${@}" are no stops; they stay as written.
            append('}');
            continue;
        }
        const int64_t at = static_cast<int64_t>(s);
        int64_t cut;
        if (stop.kind == ':') {
            cut = static_cast<int64_t>(sep + 1 - s);
            const size_t textStart = sep + 1;
            const size_t textLength = out.size() - textStart;
            std::copy(out.begin() + static_cast<std::ptrdiff_t>(textStart), out.end(),
                      out.begin() + static_cast<std::ptrdiff_t>(s));
            for (size_t k = s; k < s + textLength; ++k)
                slashes[k + 1] = out[k] == '\\' ? slashes[k] + 1 : 0;
            truncate(s + textLength);
            stop.start = at;
            stop.end = at + static_cast<int64_t>(textLength);
        } else {
            cut = static_cast<int64_t>(out.size() - s);
            truncate(s);
            stop.start = stop.end = at;
        }
        // The stops recorded since this "${" lie inside it.
        for (size_t k = frame.firstStop; k < stops_.size(); ++k) {
            SnippetStop& inner = stops_[k];
            inner.start = inner.start >= at + cut ? inner.start - cut : std::min(inner.start, at);
            inner.end = inner.end >= at + cut ? inner.end - cut : std::min(inner.end, at);
        }
        stops_.push_back(std::move(stop));
    }
    text_ = std::move(out);
    std::stable_sort(stops_.begin(), stops_.end(), [](const SnippetStop& a, const SnippetStop& b) {
        return a.start != b.start ? a.start < b.start : a.end < b.end;
    });
}

void SnippetTemplate::resolvePlaceholders()
{
    std::map<std::string, size_t, SnippetNameLess> placeholders;
    std::map<std::string, size_t, SnippetNameLess> joined;
    for (size_t k = 0; k < stops_.size(); ++k) {
        if (stops_[k].kind == ':')
            placeholders.emplace(stops_[k].name, k);
    }
    joined = placeholders;
    for (size_t k = 0; k < stops_.size(); ++k) {
        if (stops_[k].kind == '@')
            joined.emplace(stops_[k].name, k);
    }
    // The inner stops come in order of their place in the owner's text, so
    // its value is built front to back, each piece written once: a mirror
    // costs its own length, never the length of the text around it.
    for (const auto& entry : joined) {
        const SnippetStop& owner = stops_[entry.second];
        const std::string& text = owner.text;
        std::string work;
        size_t copied = 0;
        for (size_t k = entry.second + 1; k < stops_.size() && stops_[k].start < owner.end; ++k) {
            const SnippetStop& inner = stops_[k];
            if (inner.kind == ':')
                continue;
            const std::string* piece = nullptr;
            auto done = resolved_.find(inner.name);
            if (done != resolved_.end()) {
                piece = &done->second;
            } else {
                auto target = joined.find(inner.name);
                if (target != joined.end() && stops_[target->second].kind == ':')
                    piece = &stops_[target->second].text;
            }
            if (!piece || piece->empty() || static_cast<int64_t>(piece->size()) > expansionLeft_)
                continue;
            const int64_t at = inner.start - owner.start;
            if (at < static_cast<int64_t>(copied) || at > static_cast<int64_t>(text.size()))
                continue;
            work.append(text, copied, static_cast<size_t>(at) - copied);
            work.append(*piece);
            copied = static_cast<size_t>(at);
            expansionLeft_ -= static_cast<int64_t>(piece->size());
        }
        work.append(text, copied, std::string::npos);
        resolved_.emplace(entry.first, std::move(work));
    }
    for (const SnippetStop& stop : stops_) {
        if (stop.kind == 0 && !stop.name.empty())
            resolved_.emplace(stop.name, std::string());
    }
}

const std::string& SnippetTemplate::valueOf(const SnippetStop& stop, const NameMap& values) const
{
    static const std::string none;
    auto given = values.find(stop.name);
    if (given != values.end())
        return given->second;
    if (stop.kind == '@')
        return none;
    auto found = resolved_.find(stop.name);
    return found != resolved_.end() ? found->second : none;
}

// Insertion points only grow along the sorted stops, so the new text is copied
// once, piece by piece, and a later stop moves by the total inserted before it.
// An earlier stop grows only when it encloses the insertion (smaller depth, end
// at or after it); the walk back over earlier stops stops after the first one
// at depth 0, and stops that end before the insertion point are dropped from
// it for good, since no later insertion can reach them.
const std::string& SnippetTemplate::instantiate(const NameMap& values)
{
    std::string out;
    out.reserve(text_.size());
    int64_t copied = 0;
    int64_t shift = 0;
    std::vector<size_t> reach;
    for (size_t k = 0; k < stops_.size(); ++k) {
        SnippetStop& stop = stops_[k];
        stop.start += shift;
        stop.end += shift;
        if (stop.kind != ':') {
            // A mirror too large for what is left writes nothing, and is not copied to find that out.
            const std::string& value = valueOf(stop, values);
            const int64_t length =
                static_cast<int64_t>(value.size()) > expansionLeft_ ? 0 : static_cast<int64_t>(value.size());
            expansionLeft_ -= length;
            const int64_t at = stop.start;
            out.append(text_, static_cast<size_t>(copied), static_cast<size_t>(at - shift - copied));
            copied = at - shift;
            out.append(value, 0, static_cast<size_t>(length));
            if (length > 0) {
                reach.erase(std::remove_if(reach.begin(), reach.end(),
                                           [&](size_t e) { return stops_[e].end < at; }),
                            reach.end());
                for (size_t r = reach.size(); r-- > 0;) {
                    SnippetStop& outer = stops_[reach[r]];
                    if (outer.end >= stop.end && outer.depth < stop.depth)
                        outer.end += length;
                    if (outer.depth == 0)
                        break;
                }
                stop.end += length;
                shift += length;
            }
        }
        if (stop.depth == 0)
            reach.clear();
        reach.push_back(k);
    }
    out.append(text_, static_cast<size_t>(copied), std::string::npos);
    text_ = std::move(out);
    return text_;
}
