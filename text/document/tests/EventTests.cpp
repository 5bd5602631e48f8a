#include "text/document/SciEvents.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace test_EventTests {

TEST(SciEvents, NotificationBitsOfEveryType)
{
    // type -> bit, with the crossed pair 1013/1014 and the types without a bit.
    const std::pair<int, int> table[] = {
        {1001, 0},  {1002, 1},  {1006, 5},  {1007, 6},  {1010, 9},  {1012, 11}, {1013, 13}, {1014, 12},
        {1015, 14}, {1016, 15}, {1018, 17}, {1020, 19}, {1021, 20}, {1022, 21}, {1023, 22}, {1024, 23},
        {1025, -1}, {1026, 24}, {1027, 25}, {1028, 26}, {1030, 28}, {1031, 29}, {1033, 31}, {1034, 32},
        {1035, 33}, {1039, 37}, {1040, -1}, {1041, -1}, {1042, 38}, {1043, -1}, {1044, 40}, {1045, 41},
        {1046, 42}, {1047, 43}, {1048, 44},
    };
    for (const auto& row : table)
        EXPECT_EQ(notificationBitOfType(row.first), row.second) << row.first;
}

TEST(SciEvents, MultiChangeRunningTotal)
{
    SciTextMultiChangeEvent total;
    EXPECT_EQ(total.start, INT64_MAX);
    EXPECT_EQ(total.end, -1);
    struct Step {
        int64_t p, i, r, start, end;
    };
    const Step steps[] = {
        {10, 3, 0, 10, 13}, // typed at 10
        {20, 2, 0, 10, 22}, // past the end: the range reaches the new text
        {5, 0, 4, 5, 18},   // a deletion before the end pulls it back
        {6, 0, 40, 5, 6},   // a deletion past the end ends the range at p
        {2, 7, 1, 2, 12},   // a replacement before the end: back by r, on by i
    };
    for (const Step& s : steps) {
        total.addModification(s.p, s.i, s.r);
        EXPECT_EQ(total.start, s.start) << s.p;
        EXPECT_EQ(total.end, s.end) << s.p;
    }
    EXPECT_EQ(total.inserted, 12);
    EXPECT_EQ(total.removed, 45);
}

} // namespace test_EventTests
