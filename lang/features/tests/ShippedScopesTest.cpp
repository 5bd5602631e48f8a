// Scopes the shipped grammars give to tokens that a person sees marked: an
// "invalid" scope draws a red underline, so ordinary code must not get one.
#include "FeatureFixture.h"

#include "text/document/Document.h"

#include <gtest/gtest.h>

namespace test_ShippedScopesTest {

TEST(ShippedScopes, NumbersAreNumericConstantsNotInvalid)
{
    struct Case {
        const char* folder;
        const char* scope;
        const char* number;
        const char* expected; // a scope the number's first byte has; "invalid" when it must be marked
    };
    const Case cases[] = {
        {"c", "source.c", "10", "constant.numeric.decimal"},
        {"c", "source.c", "0x1F", "keyword.other.unit.hexadecimal"},
        {"c", "source.c", "1.5f", "constant.numeric.decimal"},
        {"c", "source.c", "1e+5", "constant.numeric.decimal"},
        {"c", "source.c", "0b101u", "keyword.other.unit.binary"},
        {"c", "source.c", "017", "keyword.other.unit.octal"},
        {"c", "source.c", "1.x", "invalid"},
        {"cpp", "source.cpp", "10", "constant.numeric.decimal"},
        {"cpp", "source.cpp", "0x1Fu", "keyword.other.unit.hexadecimal"},
        {"cpp", "source.cpp", "1'000", "constant.numeric.decimal"},
        {"cpp", "source.cpp", "2.5e-3", "constant.numeric.decimal"},
    };
    const QString schemes = qEnvironmentVariable("ARDVANE_SOURCE_DIR") + "/resources/editor/schemes/";
    FeatureFixture fixture;
    for (const Case& c : cases) {
        Lang::Language* language = fixture.language(schemes + c.folder, c.scope);
        // In a statement, where a number is followed by more text on its line.
        const QByteArray text = QByteArray("int a = ") + c.number + "; a = a + 1;\n";
        auto document = fixture.document(language, text);
        const int64_t at = text.indexOf(c.number);
        for (int64_t p = at; p < at + int64_t(qstrlen(c.number)); ++p) {
            const QByteArray scopes = language->scopeText(document->styleAt(p));
            if (QByteArray(c.expected) == "invalid") {
                EXPECT_TRUE(scopes.contains("invalid")) << c.folder << " " << c.number << " at " << p;
            } else {
                EXPECT_FALSE(scopes.contains("invalid")) << c.folder << " " << c.number << ": " << scopes.toStdString();
                if (p == at) {
                    EXPECT_TRUE(scopes.contains(c.expected)) << c.folder << " " << c.number << ": " << scopes.toStdString();
                }
            }
        }
    }
}

} // namespace test_ShippedScopesTest
