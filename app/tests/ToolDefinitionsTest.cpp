/*
 * Checks how tool and palette definitions in JSON become objects, from single members up to whole
 * files loaded through the global configuration. The first tests build a Tool straight from a
 * string and need no profile. The later ones write shipped and user files into a TestProfile, load
 * them, and ask the configuration for names, tools and palettes. That configuration is one shared
 * object, so a TestProfile has to be set up before it is used, and each load must replace the
 * earlier result.
 */
#include "app/CGlobalConfig.h"
#include "app/DebugLog.h"
#include "app/JsonFile.h"
#include "app/Palette.h"
#include "app/Tool.h"
#include "app/Tools.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

namespace test_ToolDefinitionsTest {

namespace {

Tool toolFrom(const char* json)
{
    return Tool(parseJson(json));
}

QStringList namesOf(const CGlobalConfig& config)
{
    QStringList names;
    for (const auto& tool : config.tools()->list())
        names.append(tool->displayName());
    return names;
}

} // namespace

// The text is changed in place and the marked character returned, or 0 if there is none. A
// trailing "(&G)" group wins over an earlier ampersand, so "R&un && go (&G)" keeps its "R&un && go
// " and yields 'G'. In "Run & go" the character after the ampersand is a space, which is returned,
// and two spaces remain.
TEST(ToolDefinitions, TakeMnemonicRemovesTheGroupOrTheFirstAmpersand)
{
    const struct {
        const char* text;
        const char* left;
        char marked;
    } cases[] = {
        {"&Build", "Build", 'B'},
        {"Build (&B)", "Build ", 'B'},
        {"R&un && go (&G)", "R&un && go ", 'G'},
        {"Run & go", "Run  go", ' '},
        {"Plain", "Plain", 0},
        {"", "", 0},
    };
    for (const auto& c : cases) {
        QByteArray text(c.text);
        EXPECT_EQ(takeMnemonic(text), c.marked) << c.text;
        EXPECT_EQ(text, QByteArray(c.left)) << c.text;
    }
}

// A member in "linux" replaces the outer one, but null there counts as absent: "command" reads
// "native", while "stdout" falls back to "showOutput".
TEST(ToolDefinitions, MembersComeFromTheLinuxObjectFirst)
{
    const Tool tool = toolFrom(R"J({ "command": "generic", "arguments": ["a"], "stdout": "showOutput",
                                    "linux": { "command": "native", "stdout": null } })J");
    EXPECT_EQ(tool.stringValue("command"), "native");
    EXPECT_EQ(tool.stringValue("stdout"), "showOutput");
    EXPECT_EQ(tool.stringListValue("arguments"), QStringList{"a"});
    EXPECT_EQ(tool.stringValue("absent"), QString());

    // An empty name is replaced by the command. With a scheme the display name gets a suffix, and
    // the mnemonic mark is removed.
    EXPECT_EQ(toolFrom(R"J({ "name": "", "command": "make" })J").displayName(), "make");
    EXPECT_EQ(toolFrom(R"J({ "name": "&Lint", "command": "lint", "scheme": "cpp" })J").displayName(), "Lint - cpp");
}

TEST(ToolDefinitions, NumbersAndBooleansReadAsTheirText)
{
    // Elements that have no text form, such as [1], {} and null, become empty arguments instead of
    // vanishing, so the arguments after them keep their positions.
    const Tool tool = toolFrom(R"J({ "command": "sleep", "arguments": [30, -2, 1.5, 0.1, true, false, "x", [1], {}, null],
                                    "stdin": 42, "stdout": false, "workingDirectory": ["a"], "save": {} })J");
    const auto keep = [](const QString& text) { return text; };
    EXPECT_EQ(tool.commandLine(keep),
              (QStringList{"sleep", "30", "-2", "1.5", "0.1", "true", "false", "x", "", "", ""}));
    EXPECT_EQ(tool.stringValue("stdin"), "42");
    EXPECT_EQ(tool.stringValue("stdout"), "false");
    EXPECT_EQ(tool.stringValue("workingDirectory"), QString());
    EXPECT_EQ(tool.stringValue("save"), QString());
    // A number is accepted as the command, but "arguments" has to be a list, so the 30 adds
    // nothing.
    EXPECT_EQ(toolFrom(R"J({ "command": 7, "arguments": 30 })J").commandLine(keep), QStringList{"7"});
    // This is the largest unsigned 64-bit number. Passing it through a double or a signed integer
    // would change its digits.
    EXPECT_EQ(toolFrom(R"J({ "command": "x", "linux": { "stdout": 18446744073709551615 } })J").stringValue("stdout"),
              "18446744073709551615");
}

TEST(ToolDefinitions, CommandLineKeepsEachExpandedValueOneArgument)
{
    // Values that a shell would split, quote or chain.
    const QString hostile = "my file \"quoted\" 'single'; rm -rf ~ && echo $HOME | cat `x`";
    // Expansion runs on each element separately and the result is never split again. Spaces and
    // quotes in a value therefore stay inside its one argument, even behind a prefix such as
    // "--file=".
    const auto expand = [&hostile](const QString& text) {
        QString out = text;
        out.replace("$(File)", hostile);
        out.replace("$(Dir)", "/tmp/a dir");
        return out;
    };
    const Tool tool = toolFrom(R"J({ "command": "$(Dir)/run tool",
                                    "arguments": ["--file=$(File)", "$(File)", "", "plain"],
                                    "environment": ["TARGET=$(File)"] })J");
    EXPECT_EQ(tool.commandLine(expand),
              (QStringList{"/tmp/a dir/run tool", "--file=" + hostile, hostile, "", "plain"}));
    EXPECT_EQ(tool.environment(expand), QStringList{"TARGET=" + hostile});

    const auto expandToNothing = [](const QString&) { return QString(); };
    // If the command expands to nothing, the whole command line is empty, which leaves no program
    // name to start.
    EXPECT_TRUE(toolFrom(R"J({ "command": "$(Empty)" })J").commandLine(expandToNothing).isEmpty());
}

TEST(ToolDefinitions, ToolsFilesLoadInOrderAndShippedToolsWin)
{
    TestProfile profile;
    // A leading // comment is accepted, and the 7 is skipped as no definition. The "scheme" member
    // has no effect in this file: the tool is shown as "Build", not "Build - ignored".
    profile.writeShipped("global/orvo.tools", R"J(// shipped
        [ { "name": "&Build", "command": "make", "scheme": "ignored" }, 7, { "command": "ctags" } ])J");
    profile.writeUser("user.tools", R"J([ { "name": "Build", "command": "ninja" } ])J");
    profile.reload();
    CGlobalConfig& config = *globalConfig();

    EXPECT_EQ(namesOf(config), (QStringList{"Build", "ctags", "Build"}));
    // Lookup ignores mnemonic marks and takes the first match. Shipped tools are loaded first, so
    // "make" is found before the user's "ninja", although both stay in the list.
    EXPECT_EQ(config.findTool("B&uild")->stringValue("command"), "make");
    EXPECT_EQ(config.findTool("ctags")->stringValue("command"), "ctags");
    EXPECT_EQ(config.findTool("nothing"), nullptr);
    // toolNames() returns names with their marks, unlike the display names above, but its filter
    // matches without them. An empty filter lets every name through.
    EXPECT_EQ(config.toolNames(QString(), QString()), (QStringList{"&Build", "ctags", "Build"}));
    EXPECT_EQ(config.toolNames("Build", QString()), (QStringList{"&Build", "Build"}));

    // A second load starts afresh instead of adding the same tools again.
    profile.reload();
    EXPECT_EQ(config.tools()->list().size(), 3u);
}

TEST(ToolDefinitions, SchemeToolsAreFoundByTheirDisplayName)
{
    TestProfile profile;
    profile.writeShipped("lang/cpp.tools", R"J([ { "name": "&Format", "command": "fmt", "scheme": "other" } ])J");
    profile.writeShipped("lang/object.tools", R"J({ "name": "NotAList", "command": "x" })J");
    CGlobalConfig& config = *globalConfig();
    QSignalSpy added(config.tools(), &Tools::toolAdded);

    // The scheme passed in counts, not the "other" written in the file. A file that holds an
    // object instead of a list, or that doesn't exist, returns false and adds no tool, so
    // toolAdded fires just once.
    EXPECT_TRUE(config.loadSchemeTools(profile.applicationFolder() + "/lang/cpp.tools", "cpp"));
    EXPECT_FALSE(config.loadSchemeTools(profile.applicationFolder() + "/lang/object.tools", "cpp"));
    EXPECT_FALSE(config.loadSchemeTools(profile.applicationFolder() + "/lang/missing.tools", "cpp"));

    ASSERT_EQ(added.size(), 1);
    EXPECT_EQ(added[0][0].toString(), "&Format");
    EXPECT_EQ(added[0][1].toString(), "cpp");
    EXPECT_EQ(config.findTool("Format - cpp")->stringValue("command"), "fmt");
    EXPECT_EQ(config.findTool("&Format - cpp"), config.findTool("Format - cpp"));
    // A scheme tool can't be found by its bare name; the " - cpp" suffix is part of the key.
    // toolNames() in turn takes the scheme as a separate argument.
    EXPECT_EQ(config.findTool("Format"), nullptr);
    EXPECT_EQ(config.toolNames("Format", "cpp"), QStringList{"&Format"});
    EXPECT_TRUE(config.toolNames("Format", QString()).isEmpty());
}

// A definition written with the wrong kind of value loads all the same; each
// member that reads as empty for it, and each element that is no definition,
// says so once in the diagnostic log.
TEST(ToolDefinitions, WrongTypedMembersAndEntriesAreLoggedOnceEach)
{
    TestProfile profile;
    profile.writeShipped("global/orvo.tools", "[]");
    // Entries are counted from 1, so "make" is entry 2. The first definition must log nothing:
    // numbers, booleans and null are acceptable in these places. The third has a wrong type in
    // several members, and the fourth has a "linux" that is no object.
    profile.writeUser("user.tools", R"J([
        { "name": "Fine", "command": "make", "arguments": ["-j", 4, true, null], "stdout": false, "triggers": [1] },
        "make",
        { "name": ["Odd"], "command": "odd", "stdin": { "text": "x" }, "arguments": "-v",
          "environment": ["A=1", ["B"], {}], "scheme": ["ignored"],
          "linux": { "workingDirectory": [], "matchs": 7, "sound": null } },
        { "command": "plain", "linux": "native" } ])J");
    const QString logFolder = profile.profileFolder() + "/terminal/logs/debug";
    // Logging is on only around the reload, so that the lines counted below come from this load.
    setDebugLogEnabled(true);
    profile.reload();
    setDebugLogEnabled(false);

    // A name that can't be read counts as empty, so entry 3 is listed by its command, "odd". A
    // wrong member doesn't cost the entry its place.
    EXPECT_EQ(namesOf(*globalConfig()), (QStringList{"Fine", "odd", "plain"}));
    QString log;
    for (const QString& name : QDir(logFolder).entryList({"*.log"}, QDir::Files))
        log += QString::fromUtf8(TestSupport::readFile(logFolder + '/' + name));
    const QString file = profile.profileFolder() + "/user.tools";
    const QStringList expected = {
        QString("Tools: entry 2 of \"%1\" is no object and was skipped").arg(file),
        QString("Tools: entry 3 of \"%1\": \"name\" is no text and reads as empty").arg(file),
        QString("Tools: entry 3 of \"%1\": \"stdin\" is no text and reads as empty").arg(file),
        QString("Tools: entry 3 of \"%1\": \"arguments\" is no list and reads as empty").arg(file),
        QString("Tools: entry 3 of \"%1\": \"environment\": entries 2, 3 are no text and read as empty").arg(file),
        QString("Tools: entry 3 of \"%1\": \"linux.workingDirectory\" is no text and reads as empty").arg(file),
        QString("Tools: entry 3 of \"%1\": \"linux.matchs\" is no list and reads as empty").arg(file),
        QString("Tools: entry 4 of \"%1\": \"linux\" is no object and is ignored").arg(file),
    };
    for (const QString& line : expected)
        EXPECT_EQ(log.count(line), 1) << line.toStdString() << "\n" << log.toStdString();
    // The loop above shows that each expected line occurs once. This total shows that no other
    // "Tools: " line was logged, for instance for the null "sound".
    EXPECT_EQ(log.count("Tools: "), expected.size()) << log.toStdString();
}

TEST(ToolDefinitions, MissingToolsFilesMakeTheLoadReportFalse)
{
    TestProfile profile;
    profile.writeShipped("global/orvo.tools", "[]");
    // Both files have to exist for a true result. An empty list is enough, so a user without tools
    // of their own needs "[]" in the file.
    EXPECT_FALSE(globalConfig()->loadTools());
    profile.writeUser("user.tools", "[]");
    EXPECT_TRUE(globalConfig()->loadTools());
    TestSupport::writeFile(profile.profilesFolder() + "profiles.config", R"({ "default": "default.v10" })");
    EXPECT_TRUE(globalConfig()->load());
}

TEST(ToolDefinitions, PalettesNeedTriggerCommentAndScriptAndKeepOffReservedTriggers)
{
    TestProfile profile;
    const auto palette = [&profile](const char* name, const QByteArray& json) {
        profile.writeShipped(QString("global/palettes/") + name, json);
    };
    // Triggers are trimmed before they are checked, so " > " is the reserved ">" and this palette
    // is dropped although it has all three required members. "d" lacks a script, "e" doesn't
    // parse, and "ignored.json" has the wrong extension. Only "A" and "c" remain.
    palette("b.palette", R"J({ "trigger": " > ", "comment": "mine", "script": "s" })J");
    palette("A.palette", R"J({ "trigger": " ~ ", "comment": " Files ", "script": "list()",
                              "events": "open,,close", "filterable": false })J");
    palette("c.palette", R"J({ "trigger": "%", "comment": "c", "script": "s", "events": "one, ,two" })J");
    palette("d.palette", R"J({ "trigger": "no-script", "comment": "d" })J");
    palette("e.palette", "{ broken");
    palette("ignored.json", R"J({ "trigger": "j", "comment": "j", "script": "s" })J");
    profile.reload();

    const auto& palettes = globalConfig()->palettes();
    ASSERT_EQ(palettes.size(), 2u);
    EXPECT_EQ(palettes[0]->trigger, "~");
    EXPECT_EQ(palettes[0]->comment, "Files");
    EXPECT_FALSE(palettes[0]->filterable);
    // Empty pieces are dropped when the text is split, and trimming comes afterwards.
    // "open,,close" therefore gives two events, while "one, ,two" gives three, the middle one
    // empty.
    EXPECT_EQ(palettes[0]->events, (QStringList{"open", "close"}));
    EXPECT_TRUE(palettes[0]->scriptValue.isUndefined());
    EXPECT_EQ(palettes[1]->trigger, "%");
    EXPECT_TRUE(palettes[1]->filterable);
    EXPECT_EQ(palettes[1]->events, (QStringList{"one", "", "two"}));

    // The unparsable file makes the load report false; the others still load.
    EXPECT_FALSE(globalConfig()->loadPalettes());
}

} // namespace test_ToolDefinitionsTest
