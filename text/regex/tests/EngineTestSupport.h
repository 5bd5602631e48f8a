#pragma once

// Compiling and running engine patterns over strings in tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct CodecDescriptor;
struct PatternSyntax;

namespace EngineTest {

struct Found {
    int64_t start = -1; // -1 none; another negative value is an error code
    int64_t end = -1;
    int64_t length = -1; // anchored matches: the length from the start position
    std::vector<std::pair<int64_t, int64_t>> groups; // 1..n
};

// 0 when the pattern compiles, else the error code; the message in *message.
int compileCode(const std::string& pattern, unsigned options = 0, const CodecDescriptor* codec = nullptr,
                const PatternSyntax* syntax = nullptr, std::string* message = nullptr);

// Forward search from `from` over the whole subject (UTF-8 and the regular
// syntax unless given). A compile error comes back as start.
Found search(const std::string& pattern, const std::string& subject, unsigned options = 0,
             const CodecDescriptor* codec = nullptr, const PatternSyntax* syntax = nullptr, int64_t from = 0);
// Backward search from `from` (default: the subject end) down to 0.
Found searchBackward(const std::string& pattern, const std::string& subject, unsigned options = 0,
                     const CodecDescriptor* codec = nullptr, int64_t from = -1);
// Every non-overlapping match, forward.
std::vector<Found> searchAll(const std::string& pattern, const std::string& subject, unsigned options = 0,
                             const CodecDescriptor* codec = nullptr);

// What the compiler made of a pattern: the program as opcode names with
// their first operand, and the search information.
struct Compiled {
    int error = 0;
    std::string program;
    int optimizeKind = 0;
    int anchor = 0;
    int threshold = 0;
    uint32_t dmin = 0;
    uint32_t dmax = 0;
    std::string exact;
    int mapCount = 0;
    int groupCount = 0;
    bool pcreCompatible = false;
    int64_t maxReach = 0;
};
Compiled compiled(const std::string& pattern, unsigned options = 0, const CodecDescriptor* codec = nullptr,
                  const PatternSyntax* syntax = nullptr);

// An anchored match at `at`: the length (or -1 / an error) and group 0.
Found matchAt(const std::string& pattern, const std::string& subject, int64_t at, unsigned options = 0,
              unsigned callOptions = 0, const CodecDescriptor* codec = nullptr);

// "start-end" or "none" or "error N", for readable expectations.
std::string describe(const Found& f);

} // namespace EngineTest
