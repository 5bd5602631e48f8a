/*
 * Pins down the scores a password meter gives, from 1 for an empty password to 100, and the error
 * state it shows for low ones.
 */
#include "widgets/PasswordMeter.h"

#include <gtest/gtest.h>

namespace test_PasswordMeterTest {

TEST(PasswordMeterTest, QualityRule)
{
    // Mixing kinds of characters counts for more than length: sixteen different letters score 30,
    // less than eight with 33, while seven letters and a digit reach 45.
    struct Case {
        const char* password;
        int quality;
    } cases[] = {
        {"", 1},
        {"abc", 18},
        {"1234", 17},
        {"abcdefgh", 33},
        {"abcdefghijklmnop", 30},
        {"abcdefg1", 45},
        {"Aa1!Bb2@Cc3#", 100},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordMeter::passwordQuality(QString::fromUtf8(c.password)), c.quality) << c.password;
}

TEST(PasswordMeterTest, WeakPasswordsAreMarked)
{
    PasswordMeter meter;
    EXPECT_EQ(meter.value(), 1);
    EXPECT_EQ(meter.property("state").toString(), "Error");
    EXPECT_EQ(meter.maximum(), 100);
    EXPECT_EQ(meter.text(), "Password quality meter");

    struct Case {
        const char* password;
        int quality;
        bool error;
    } cases[] = {
        {"aB1!x", 59, true},
        {"aBaBa1", 60, false},
        {"", 1, true},
    };
    for (const Case& c : cases) {
        meter.setPassword(c.password);
        EXPECT_EQ(meter.value(), c.quality) << c.password;
        EXPECT_EQ(meter.property("state").isValid(), c.error) << c.password;
    }
}

} // namespace test_PasswordMeterTest
