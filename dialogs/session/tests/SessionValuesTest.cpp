/*
 * Pins down how a session value of any JSON type is read as a number and as a flag, by running one
 * table through readInt and readBool. An empty optional means the value has no such reading; toInt
 * and toBool replace it with the caller's default.
 */
#include "dialogs/session/SessionValues.h"

#include <gtest/gtest.h>
#include <json/reader.h>
#include <json/value.h>

#include <limits>
#include <optional>
#include <sstream>

namespace test_SessionValuesTest {

// The argument is raw JSON text put in as the value of "k", so a string case brings its own
// quotes: 15 gives {"k":15}.
Json::Value memberHolding(const char* json)
{
    Json::Value session;
    std::istringstream in(std::string("{\"k\":") + json + "}");
    std::string errors;
    EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &session, &errors)) << json;
    return session;
}

// The check boxes, spin boxes and page-specific readers of the dialog all read
// through these two: one table says what a hand-written or older file gives.
TEST(SessionValues, EveryJsonTypeReadsAlikeAsANumberAndAsAFlag)
{
    const int big = std::numeric_limits<int>::max();
    const int small = std::numeric_limits<int>::min();
    // The flag does not come from the truncated number: 0.5 reads as 0 but is true. Numbers beyond
    // the range of int stop at its limits, numeric text may have spaces or an exponent, and "true"
    // is accepted as text only in lower case. Booleans have no number.
    struct Case {
        const char* json;
        std::optional<int> number;
        std::optional<bool> flag;
    } const cases[] = {
        {"15", 15, true},
        {"0", 0, false},
        {"-3", -3, true},
        {"15.9", 15, true},
        {"0.5", 0, true},
        {"\" 15 \"", 15, true},
        {"\"0\"", 0, false},
        {"\"1e3\"", 1000, true},
        {"99999999999", big, true},
        {"-99999999999", small, true},
        {"18446744073709551615", big, true},
        {"true", std::nullopt, true},
        {"false", std::nullopt, false},
        {"\"true\"", std::nullopt, true},
        {"\"false\"", std::nullopt, false},
        {"\"TRUE\"", std::nullopt, std::nullopt},
        {"\"append\"", std::nullopt, std::nullopt},
        {"\"\"", std::nullopt, std::nullopt},
        {"null", std::nullopt, std::nullopt},
        {"[1]", std::nullopt, std::nullopt},
        {"{\"a\":1}", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const Json::Value session = memberHolding(c.json);
        EXPECT_EQ(SessionValues::readInt(session, "k"), c.number) << c.json;
        EXPECT_EQ(SessionValues::readBool(session, "k"), c.flag) << c.json;
    }
    const Json::Value none = memberHolding("1");
    EXPECT_EQ(SessionValues::toInt(none, "absent", 7), 7);
    EXPECT_TRUE(SessionValues::toBool(none, "absent", true));
    // The session itself is a string here, so there are no members to look up, and the reader has
    // to answer with no value.
    EXPECT_EQ(SessionValues::readInt(Json::Value("text"), "k"), std::nullopt) << "a session that is no object";
}

} // namespace test_SessionValuesTest
