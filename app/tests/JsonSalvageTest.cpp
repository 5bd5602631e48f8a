#include "app/JsonSalvage.h"

#include <gtest/gtest.h>

namespace test_JsonSalvageTest {

TEST(JsonSalvage, ReadsAMemberBackOnlyWhereItsValueIsWhole)
{
    using Found = JsonSalvage::Found;
    const struct {
        const char* text;
        Found found;
        const char* value;
    } rows[] = {
        {R"({ "a.salt": "s\"alt==", "b": )", Found::Recovered, "s\"alt=="},
        {R"({"a.salt"  :  true,)", Found::Recovered, "true"},
        {R"({ "x": "a.salt", "a.salt": 12 })", Found::Recovered, "12"},
        {R"({ "b": 1 })", Found::Absent, nullptr},
        // Cut inside the value, or a key that lost a quote: a value may be
        // there for a person to mend, so nothing is taken and nothing assumed.
        {R"({ "a.salt": "s\"al)", Found::Unreadable, nullptr},
        {R"({ a.salt": "salt" })", Found::Unreadable, nullptr},
        {R"({ "a.salt": "one", "a.salt": "two" })", Found::Unreadable, nullptr},
        {R"({ "a.salt": ["s"] })", Found::Unreadable, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        Json::Value value;
        EXPECT_EQ(JsonSalvage::member(row.text, "a.salt", &value), row.found);
        if (row.value)
            EXPECT_EQ(value.asString(), row.value);
    }
}

} // namespace test_JsonSalvageTest
