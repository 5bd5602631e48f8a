// The first match of common patterns, a quick table before the detailed ones.

#include "EngineTestSupport.h"
#include <gtest/gtest.h>

namespace test_BasicsTests {

using namespace EngineTest;
// A row holds a pattern, a subject and the expected first match as byte offsets, the end excluded,
// or "none". For example, abc in xxabcxx is 2-5. The rows also fix defaults: ^ and $ hold at inner
// line ends without an option, and a++a fails on aaaa because the possessive repeat gives nothing
// back.
TEST(EngineBasics, FirstMatchOfCommonPatterns)
{
    const char* cases[][3] = {
        {"abc", "xxabcxx", "2-5"}, {"a.c", "xxabcxx", "2-5"}, {"a+", "baaab", "1-4"}, {"a*?b", "aaab", "0-4"},
        {"(a)(b)?", "xab", "1-3"}, {"^b", "a\nb", "2-3"}, {"b$", "ab\nc", "1-2"}, {"[a-c]+", "xxcabz", "2-5"},
        {"\\d+", "ab123c", "2-5"}, {"(?i)ABC", "xabc", "1-4"}, {"a|b|c", "zzc", "2-3"}, {"(a|ab)(c|bcd)(d*)", "abcd", "0-4"},
        {"(?<=a)b", "cbab", "3-4"}, {"(?<!a)b", "abcb", "3-4"}, {"a(?=c)", "abac", "2-3"}, {"a(?!b)", "abac", "2-3"},
        {"(\\w+) \\1", "hey hey", "0-7"}, {"(?<n>x)\\k<n>", "axxb", "1-3"}, {".*y", "ab\ncy", "3-5"}, {"a{2,3}", "aaaa", "0-3"},
        {"x*", "abc", "0-0"}, {"\\bfoo\\b", "afoo foo", "5-8"}, {"(?>a+)b", "aaab", "0-4"}, {"a++b", "aaab", "0-4"},
        {"a++a", "aaaa", "none"}, {"(a*)*b", "aaaab", "0-5"}, {"(a|b)*c", "ababc", "0-5"}, {"[^a]+", "aabca", "2-4"},
        {"abc\\z", "abcabc", "3-6"}, {"\\Aabc", "abcabc", "0-3"}, {"(?:ab){3,}", "abababab", "0-8"}, {"(ab){2,5}?", "ababab", "0-4"},
    };
    for (auto& c : cases) {
        // EXPECT lets the remaining rows run after a mismatch, and the message names the row.
        Found f = search(c[0], c[1]);
        EXPECT_EQ(describe(f), c[2]) << c[0] << " on " << c[1];
    }
}

} // namespace test_BasicsTests
