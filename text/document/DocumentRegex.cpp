#include "text/document/DocumentRegex.h"

// The regex engine has not joined the build yet: no pattern compiles, so no
// search finds anything and the scanners stay idle.
namespace DocumentRegex {

bool available()
{
    return false;
}

Regex compileLiteral(const std::string&, const CodecDescriptor*, std::string* error)
{
    if (error)
        *error = "The regular-expression engine is not available.";
    return nullptr;
}

Regex compile(const std::string&, bool, const CodecDescriptor*, std::string* error)
{
    if (error)
        *error = "The regular-expression engine is not available.";
    return nullptr;
}

bool isLiteral(const Regex&)
{
    return false;
}

int64_t search(MatchContext&, const Regex&, int64_t, int64_t, int64_t)
{
    return -1;
}

int64_t matchAt(MatchContext&, const Regex&, int64_t, int64_t)
{
    return -1;
}

int64_t matchEnd(const MatchContext&)
{
    return -1;
}

} // namespace DocumentRegex
