/*
 * Checks the texts for byte sizes and durations against tables of inputs and expected strings, the
 * sizes under a pinned US English default locale.
 */
#include "transfer/SizeTexts.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace test_SizeTextsTest {

TEST(SizeTexts, ByteSizesAreTruncatedNotRounded)
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    struct Case {
        // One byte short of 1 GB is 1023.999 MB, which rounding would show as 1,024.00.
        double bytes;
        bool dropWhole;
        const char* text;
    } cases[] = {
        {1536, false, "1.50 KB"},
        {2048, true, "2 KB"},
        {512, true, "512 Bytes"},
        {1023, false, "1,023.00 Bytes"},
        {1073741823, false, "1,023.99 MB"},
        {1073741824, false, "1.00 GB"},
        {1099511627776.0, false, "1,024.00 GB"},
        {0, true, "0 Bytes"},
        {1536, true, "1.50 KB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes, c.dropWhole).toStdString(), c.text) << c.bytes;
    // Leaves the C locale as the process default, whatever was set before.
    QLocale::setDefault(QLocale::c());
}

TEST(SizeTexts, DurationsPadAndNeverCapHours)
{
    struct Case {
        // 360000 / 3600 = 100, so hours run past two digits instead of wrapping into days.
        int64_t seconds;
        const char* text;
    } cases[] = {{3725, "01:02:05"}, {0, "00:00:00"}, {45296, "12:34:56"}, {360000, "100:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(formatDuration(c.seconds).toStdString(), c.text);
}

} // namespace test_SizeTextsTest
