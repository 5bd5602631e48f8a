// A huge file's text is read through two read buffers per reading thread. A
// run of it that a match context holds (its reader's block, its window) shows
// other bytes once the thread has read two other parts of the file: a
// look-ahead over a line of megabytes, the context's own window moving on,
// another reader on the thread. The context must read such a run again.
#include "testing/FileBackedText.h"
#include "text/document/Document.h"
#include "text/document/DocumentRegex.h"
#include "text/regex/CodecDescriptor.h"
#include "text/regex/MatchContext.h"
#include "text/storage/TextArrayData.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace test_FileRunsTests {

namespace {

constexpr int64_t kPart = TextArrayData::kReadBufferSize;

// Three parts of the file, each of one letter: a stale run shows another letter.
QByteArray threeParts()
{
    QByteArray text;
    for (const char letter : {'a', 'b', 'c'})
        text.append(QByteArray(static_cast<int>(kPart), letter));
    return text;
}

DocumentRegex::Regex compiled(const char* pattern)
{
    std::string error;
    return DocumentRegex::compile(pattern, false, &CodecUtf8, &error);
}

} // namespace

TEST(FileRuns, AContextReadsItsRunsAgainAfterTheThreadReadOtherPartsOfTheFile)
{
    QTemporaryDir dir;
    Document document;
    ASSERT_TRUE(TestSupport::loadFileBacked(document, dir.filePath("huge.txt"), threeParts(), 1 << 20));
    const DocumentRegex::Regex as = compiled("a{8}");
    const DocumentRegex::Regex bs = compiled("b{8}");
    const DocumentRegex::Regex cs = compiled("c{8}");
    // Searches walk the window: by a string every match holds, and by the
    // bytes a match may begin with.
    const DocumentRegex::Regex literal = compiled("aaaa");
    const DocumentRegex::Regex scanned = compiled("[a-b]a{3}");
    const int64_t end = document.length();

    struct Case {
        const char* elsewhere;
        std::function<void(MatchContext&)> read;
    };
    const Case cases[] = {
        {"another reader on the thread",
         [&](MatchContext&) {
             for (const int64_t at : {kPart + 1, 2 * kPart + 1}) {
                 int64_t runStart = 0;
                 int64_t runEnd = 0;
                 document.rangePointer(at, &runStart, &runEnd);
             }
         }},
        {"the context's own window",
         [&](MatchContext& context) {
             EXPECT_EQ(DocumentRegex::matchAt(context, bs, kPart + 1, end), 8);
             EXPECT_EQ(DocumentRegex::matchAt(context, cs, 2 * kPart + 1, end), 8);
         }},
        {"the context's own reader",
         [&](MatchContext& context) {
             EXPECT_EQ(context.at(kPart + 1), 'b');
             EXPECT_EQ(context.at(2 * kPart + 1), 'c');
         }},
    };
    // What reads the first part again: each takes its own context, so that
    // none reads on through a run another has already taken afresh.
    struct Use {
        const char* what;
        std::function<int64_t(MatchContext&)> read;
        int64_t expected;
    };
    const int64_t near = 1000;
    const Use uses[] = {
        {"the reader", [&](MatchContext& context) { return int64_t(context.at(near + 1)); }, 'a'},
        {"a match", [&](MatchContext& context) { return DocumentRegex::matchAt(context, as, near + 8, end); }, 8},
        {"a search for a string",
         [&](MatchContext& context) { return DocumentRegex::search(context, literal, end, near + 4, near + 64); },
         near + 4},
        {"a search by first bytes",
         [&](MatchContext& context) { return DocumentRegex::search(context, scanned, end, near + 6, near + 64); },
         near + 6},
    };
    for (const Case& c : cases) {
        for (const Use& use : uses) {
            SCOPED_TRACE(std::string(c.elsewhere) + ", then " + use.what);
            MatchContext context;
            installSubjectSource(context, &document);
            // The window and the reader both hold a run of the first part.
            ASSERT_EQ(DocumentRegex::matchAt(context, as, near, end), 8);
            ASSERT_EQ(context.at(near), 'a');
            c.read(context);
            EXPECT_EQ(use.read(context), use.expected);
        }
    }
}

} // namespace test_FileRunsTests
