// Looking a style up by a key whose case was changed on the way, as the keys
// of scroll-bar mark sets come back from the document upper-cased.
#include "app/CGlobalConfig.h"
#include "lang/grammar/ColorScheme.h"
#include "text/layout/LayoutColorScheme.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace test_ColorSchemeLookupTest {

TEST(ColorSchemeLookup, IgnoringCasePrefersTheExactNameAndFindsMixedCaseNames)
{
    TestProfile profile;
    globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("scheme.theme"));
    ASSERT_TRUE(TestSupport::writeFile(path, R"({"styles": [
        {"name": "line.columnMarker", "style": {"background": "#112233"}},
        {"name": "marks.red", "style": {"background": "#ff0000"}},
        {"name": "MARKS.RED", "style": {"background": "#00ff00"}}]})"));
    ColorScheme scheme;
    ASSERT_TRUE(scheme.load(path));
    // Through the layer that painting sees.
    const LayoutColorScheme& layout = scheme;

    const struct {
        const char* key;
        const char* name; // null: no style
    } cases[] = {
        {"LINE.COLUMNMARKER", "line.columnMarker"},
        {"line.columnmarker", "line.columnMarker"},
        {"line.columnMarker", "line.columnMarker"},
        {"MARKS.RED", "MARKS.RED"},
        {"marks.red", "marks.red"},
        {"Marks.Red", "MARKS.RED"}, // no exact name: the first in name order
        {"LINE.COLUMNMARKERS", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        TextStyle* style = layout.findStyleIgnoringCase(c.key);
        if (!c.name) {
            EXPECT_EQ(style, nullptr) << c.key;
            continue;
        }
        ASSERT_NE(style, nullptr) << c.key;
        EXPECT_EQ(scheme.styleName(style), QByteArray(c.name)) << c.key;
    }
    EXPECT_EQ(scheme.findStyle("LINE.COLUMNMARKER"), nullptr) << "the exact lookup stays exact";
}

} // namespace test_ColorSchemeLookupTest
