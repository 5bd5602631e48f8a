/*
 * Checks how a label turns the text it is given into the text it shows. The tests set a format, an
 * elide mode or a matcher, call updateText(), and then compare text() and textFormat() with the
 * source string. The matcher is handed over by pointer and is declared before the label, so it
 * outlives it.
 */
#include "widgets/FuzzyMatcher.h"
#include "widgets/HtmlLabel.h"

#include <gtest/gtest.h>

namespace test_HtmlLabelTest {

TEST(HtmlLabel, PlainTextIsElidedToTheWidthAndStoredUnchanged)
{
    HtmlLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setElideMode(Qt::ElideRight);
    const QString text = QStringLiteral("a rather long file name that cannot fit.txt");
    label.setText(text);
    // Sixty pixels cannot hold the 43 characters, so the shown text is cut and ends in U+2026,
    // while storedText() keeps the full name.
    label.resize(60, 20);
    label.updateText();
    EXPECT_NE(label.text(), text);
    EXPECT_TRUE(label.text().endsWith(QChar(0x2026)));
    EXPECT_EQ(label.storedText(), text);
}

TEST(HtmlLabel, HighlightingEscapesOutsideText)
{
    FuzzyMatcher matcher(0);
    matcher.setPattern("ab");
    HtmlLabel label;
    label.setTextFormat(Qt::PlainText);
    label.setMatcher(&matcher);
    label.setText(QStringLiteral("<img src=x>ab.txt"));
    label.updateText();
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    // The highlight makes the label rich text, so a "<" from the file name has to arrive as
    // "&lt;"; left as it is, it would be read as an image tag.
    EXPECT_FALSE(label.text().contains(QLatin1String("<img")));
    EXPECT_TRUE(label.text().contains(QLatin1String("&lt;img")));

    // A text the pattern does not match stays plain, from the moment it is
    // set: the label does not hand it over in the rich format of the highlight.
    label.setText(QStringLiteral("<i>x</i>"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<i>x</i>"));
    label.updateText();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<i>x</i>"));

    // Nor when the format is set after a highlight.
    label.setText(QStringLiteral("ab.txt"));
    label.updateText();
    EXPECT_EQ(label.textFormat(), Qt::RichText);
    // With the matcher gone there is nothing to mark, so the format changes alone must bring back
    // the bare name, without another updateText().
    label.setMatcher(nullptr);
    label.setTextFormat(Qt::AutoText);
    label.setTextFormat(Qt::PlainText);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("ab.txt"));
}

TEST(HtmlLabel, RichAndEmptyTextsAreShownAsStored)
{
    FuzzyMatcher matcher(0);
    matcher.setPattern("b");
    HtmlLabel label;
    label.setMatcher(&matcher);
    label.setElideMode(Qt::ElideRight);
    // The text contains the pattern "b" and is far wider than ten pixels, yet neither marks nor an
    // ellipsis may be put into its markup.
    label.resize(10, 20);
    const QString rich = QStringLiteral("<b>bold</b> and a long tail of words");
    label.setText(rich);
    label.updateText();
    EXPECT_EQ(label.text(), rich);
    EXPECT_EQ(label.textFormat(), Qt::AutoText);

    label.setText(QString());
    label.updateText();
    EXPECT_TRUE(label.text().isEmpty());
}

} // namespace test_HtmlLabelTest
