#pragma once

#include "text/editor/SnippetStop.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A snippet text with tab stops ("$1", "${1}", "${1:placeholder}",
// "${name@definition}", nested freely) turned into plain text plus the ranges
// of its stops. Works on bytes (UTF-8 in, never decoded) and knows nothing of
// documents: the snippet session, completion items and outline titles use it.
//
// Snippet texts come from language files, scripts and completion items, so
// every input is taken: what does not form a stop stays literal text. To keep
// hostile inputs from costing quadratic time or memory, braced stops nest at
// most kMaxDepth deep, at most kMaxStops stops are recognised (further stop
// syntax stays literal), and mirrors stop copying their text once the
// expansion has grown by kMaxExpansion bytes.
//
// A template is instantiated once: instantiate rewrites the text and the stops.
class SnippetTemplate {
public:
    using NameMap = std::map<std::string, std::string, SnippetNameLess>;

    static constexpr int32_t kMaxDepth = 64;
    static constexpr size_t kMaxStops = 4096;
    static constexpr int64_t kMaxExpansion = 4 << 20;

    explicit SnippetTemplate(const std::string& text);

    // The visible text (after parsing; after instantiate, the final text).
    const std::string& text() const { return text_; }
    // Sorted by start, then end; an inner stop with its parent's range first.
    const std::vector<SnippetStop>& stops() const { return stops_; }
    std::vector<SnippetStop>& stops() { return stops_; }
    const NameMap& resolved() const { return resolved_; }
    void addResolved(const std::string& name, const std::string& value) { resolved_.emplace(name, value); }

    // Writes each stop's value into the text; placeholders keep their own text.
    const std::string& instantiate(const NameMap& values);
    // What instantiate writes for a stop (before the expansion limit).
    const std::string& valueOf(const SnippetStop& stop, const NameMap& values) const;

private:
    void parse();
    void resolvePlaceholders();

    std::string text_;
    std::vector<SnippetStop> stops_;
    NameMap resolved_;
    // Bytes mirrors may still add (shared by resolving and instantiating).
    int64_t expansionLeft_ = kMaxExpansion;
};
