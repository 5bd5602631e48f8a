#pragma once

#include <cstdint>
#include <string>

// One tab stop of a snippet: its range in the expanded text (or, once a
// session holds it, in the document), how many braced stops were still open
// around it when it closed, its kind (0 plain, ':' placeholder, '@'
// definition), its name and the text written after ':' or '@'.
struct SnippetStop {
    int64_t start = 0;
    int64_t end = 0;
    int32_t depth = 0;
    char kind = 0;
    std::string name;
    std::string text;
};

// The order of stop names: 1, 2, 3 ... by number, then names that are not
// numbers bytewise, then the names whose number is 0. "7" and "07" are one key.
struct SnippetNameLess {
    bool operator()(const std::string& a, const std::string& b) const;
};
