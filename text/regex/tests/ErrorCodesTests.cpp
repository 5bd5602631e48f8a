/*
 * Checks the text built for regex error codes and for patterns quoted inside messages. One helper
 * turns a code, a codec and a name into the finished message, and the first test compares its
 * results with exact strings. The second test drives the pattern formatter and the byte formatters
 * directly on local buffers.
 */
#include "text/regex/CodecDescriptor.h"
#include "text/regex/ErrorCodes.h"

#include <gtest/gtest.h>

#include <string>

namespace test_ErrorCodesTests {

namespace {

std::string messageWithName(int64_t code, const CodecDescriptor* codec, const std::string& name)
{
    ErrorInfo info;
    info.codec = codec;
    info.name = reinterpret_cast<const uint8_t*>(name.data());
    // The end lies one past the last byte, so names holding zero bytes keep their full length.
    info.nameEnd = info.name + name.size();
    char buffer[ErrorMessageBufferSize];
    const int n = errorCodeToText(buffer, code, &info);
    // The returned count excludes the terminating zero.
    EXPECT_EQ(n, static_cast<int>(std::string(buffer).size()));
    return buffer;
}

} // namespace

TEST(ErrorCodes, MessagesAndNameSlots)
{
    EXPECT_EQ(messageWithName(-217, &CodecUtf8, "abc"), "undefined name <abc> reference");
    // A 30-byte name keeps 27 characters plus three dots.
    EXPECT_EQ(messageWithName(-217, &CodecUtf8, std::string(30, 'n')),
              "undefined name <" + std::string(27, 'n') + "...> reference");
    EXPECT_EQ(messageWithName(-215, &CodecUtf16LE, std::string("\xe9\x00", 2)), "invalid group name <\\x00e9>");
    // The bytes are the little-endian units D83D and DE00, a surrogate pair that joins to 1F600
    // and so prints eight digits.
    EXPECT_EQ(messageWithName(-215, &CodecUtf16LE, std::string("\x3d\xd8\x00\xde", 4)),
              "invalid group name <\\x0001f600>");
    EXPECT_EQ(messageWithName(-223, &CodecUtf8, std::string(40, 'x')).size(), 64u);
    EXPECT_EQ(messageWithName(-201, &CodecUtf8, "ignored"), "too big number for repeat range");
    EXPECT_EQ(messageWithName(-120, &CodecUtf8, ""), "undefined error code");
    EXPECT_EQ(messageWithName(-2000, &CodecUtf8, ""), "undefined error code");
    EXPECT_EQ(messageWithName(5, &CodecUtf8, ""), "");
    EXPECT_EQ(errorMessageFormat(5), nullptr);
    EXPECT_STREQ(errorMessageFormat(-5), "failed to allocate memory");
    EXPECT_STREQ(errorMessageFormat(-1001), "over thread pass limit count");
}

TEST(ErrorCodes, FormatWithPatternEscapesThePattern)
{
    struct Case {
        const CodecDescriptor* codec;
        std::string pattern;
        std::string expected;
    };
    // A bare slash gains a backslash, an already escaped one does not gain another, and UTF-16
    // text is written byte by byte in hex, even the printable 0x61.
    const Case cases[] = {
        {&CodecUtf8, "a/b", "x: /a\\/b/"},
        {&CodecUsAscii, "a\x01", "x: /a\\x01/"},
        {&CodecUtf8, "\\/\xc3\xa9", "x: /\\/\xc3\xa9/"},
        {&CodecUtf16LE, std::string("a\0", 2), "x: /\\x61\\x00/"},
    };
    for (const Case& c : cases) {
        char buffer[256];
        const auto* p = reinterpret_cast<const uint8_t*>(c.pattern.data());
        formatWithPattern(buffer, sizeof buffer, c.codec, p, p + c.pattern.size(), "%s", "x");
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    // Too small for the escaped pattern: the message alone.
    char small[8];
    const std::string pattern = "abc";
    const auto* p = reinterpret_cast<const uint8_t*>(pattern.data());
    // The full text "x: /abc/" needs nine bytes with its terminator, one more than the buffer has.
    formatWithPattern(small, sizeof small, &CodecUtf8, p, p + 3, "x");
    EXPECT_STREQ(small, "x");
    char hex[8];
    formatByteHex(hex, 0xAB);
    EXPECT_STREQ(hex, "ab");
    formatByteEscape(hex, 0x01);
    EXPECT_STREQ(hex, "\\x01");
}

} // namespace test_ErrorCodesTests
