/*
 * Writes variables into a shipped and a user file of a test profile, reloads it and compares a
 * table of texts with what the expander makes of them. The expander is given an initialized main
 * window; the second test shows that without a window even a reference to an environment variable
 * stays as text.
 */
#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "app/VariableExpander.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

namespace test_VariableExpanderTest {

TEST(VariableExpander, ExpandsFromVariablesFilesThenTheEnvironment)
{
    TestProfile profile;
    // A string value is script source, so plain text needs quotes of its own: "'Term'" gives Term.
    profile.writeShipped("global/orvo.variables", R"json({
        "Kit": { "value": "'Term'" },
        "DirTerm": { "value": "'/home/term'" },
        "Long": { "value": "(function () { return 'a much longer value'; })" },
        "Nothing": { "value": "undefined" },
        "Broken": { "value": "throw new Error('no view')" },
        "Number": { "value": 42 },
        "Shadowed": { "value": "'shipped'" }
    })json");
    profile.writeUser("user.variables", R"({ "Shadowed": { "value": "'user'" } })");
    profile.reload();
    qputenv("ARDVANE_TEST_VARIABLE", "from environment");
    // An inherited value would replace the reference that must stay.
    qunsetenv("ARDVANE_UNSET_VARIABLE");
    MainWindow window;
    window.initialize();
    const VariableExpander expander(&window);

    struct Case {
        const char* text;
        const char* expanded;
    };
    // In $(Dir$(Kit)) the inner reference gives Term first, then DirTerm is looked up and gives
    // /home/term.
    const Case cases[] = {
        {"$(Kit)", "Term"},
        {"cd $( Kit )/x", "cd Term/x"},
        {"$(Kit)$(Kit)", "TermTerm"},
        {"$(Dir$(Kit))/bin", "/home/term/bin"},
        {"[$(Long)] [$(Kit)]", "[a much longer value] [Term]"},
        {"$(ARDVANE_TEST_VARIABLE)", "from environment"},
        // Neither defined nor in the environment: no value, so it stays.
        {"<$(ARDVANE_UNSET_VARIABLE)>", "<$(ARDVANE_UNSET_VARIABLE)>"},
        {"$(Nothing)", "$(Nothing)"},
        {"$(Broken)", "Error: no view"},
        {"$(Number)", "42"},
        {"$(Shadowed)", "user"},
        {"\\$(Kit)", "\\$(Kit)"},
        {"$(Kit\\) x)", "$(Kit\\) x)"},
        {"$(Kit", "$(Kit"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expander.expand(c.text), QString(c.expanded)) << c.text;

    // Shadowed is in both files but is listed once.
    EXPECT_EQ(globalConfig()->variableNames(),
              (QStringList{"Broken", "DirTerm", "Kit", "Long", "Nothing", "Number", "Shadowed"}));
    // The environment belongs to the whole process, so later tests would still see it.
    qunsetenv("ARDVANE_TEST_VARIABLE");
}

TEST(VariableExpander, WithoutAnyWindowTheTextStays)
{
    TestProfile profile;
    ASSERT_TRUE(superApp()->windows().isEmpty());
    EXPECT_EQ(VariableExpander().expand("$(HOME)"), QString("$(HOME)"));
}

} // namespace test_VariableExpanderTest
