// libFuzzer entry: random and mutated snippet texts through parsing,
// resolving and instantiating; every stop must end up inside the text.
#include "text/editor/SnippetTemplate.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    SnippetTemplate snippet(input);
    SnippetTemplate::NameMap values;
    values["1"] = "v";
    values["x"] = "w";
    const std::string& text = snippet.instantiate(values);
    for (const SnippetStop& stop : snippet.stops()) {
        if (stop.start < 0 || stop.start > stop.end || stop.end > static_cast<int64_t>(text.size()))
            std::abort();
    }
    return 0;
}
