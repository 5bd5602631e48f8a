#pragma once

#include "text/editor/SnippetStop.h"

#include <vector>

// The stops of one snippet expansion (all its copies when it went in at
// several carets), in document positions, and the group that was current when
// it was made. Owned by its SnippetSession.
struct SnippetGroup {
    SnippetGroup* parent = nullptr;
    std::vector<SnippetStop> stops;
};
