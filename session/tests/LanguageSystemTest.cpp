/*
 * Checks how system descriptions get from a folder into the store, and how a system is completed
 * later by a loader. The tests write small description files, load them, then look at the systems
 * found, the store's list of problems and the messages shown to the user. Completion goes through
 * a loader set on LanguageSystem itself and not on one store, so a test that needs one installs it
 * before asking.
 */
#include "StoreFixture.h"

#include "app/CGlobalConfig.h"
#include "session/LanguageSystem.h"

#include <QDir>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace test_LanguageSystemTest {

namespace {

// Each system has a folder of its own: the name "cmd" gives cmd/cmd.system below dir.
void writeSystem(const QTemporaryDir& dir, const char* name, const QByteArray& description)
{
    QDir().mkpath(dir.filePath(name));
    TestSupport::writeFile(dir.filePath(QString("%1/%1.system").arg(name)), description);
}

} // namespace

class LanguageSystemTest : public StoreFixture {
protected:
    // The loader outlives a test, and one set below holds references to that test's locals, so it
    // is cleared before another test can call it.
    ~LanguageSystemTest() override { LanguageSystem::setLoader({}); }
};

TEST_F(LanguageSystemTest, DescriptionsLoadAndBrokenOnesAreRefused)
{
    QTemporaryDir dir;
    // Leaves out the catalog and the multi-line marks and gives a continuation of two characters,
    // to show what the store makes of them.
    writeSystem(dir, "cmd", R"({
        // comments are allowed, as in every settings file
        "System": "cmd", "Abbreviation": "CMD", "CaseSensitive": false, "LineContinuation": "^x",
        "clearScreen": "cls", "Comment": {"SingleLine": "rem ", "MultiLines": {}}, "lexer": "batch"})");
    writeSystem(dir, "linux", R"({"System": "linux", "Catalog": "Unix shells",
        "Comment": {"SingleLine": "#", "MultiLines": {"Start": ": '", "End": "'"}}})");
    writeSystem(dir, "Loud", R"({"System": "Loud"})");
    writeSystem(dir, "broken", R"({"System": )");
    QDir().mkpath(dir.filePath("empty"));
    CTerminalConfig& store = loadStore();
    store.loadTerminalLanguages(dir.path());

    // cmd, linux and Loud load. The description of broken is cut off and the folder empty has
    // none, so these two end up as problems.
    ASSERT_EQ(store.terminalLanguages().size(), 3u);
    LanguageSystem* cmd = store.terminalLanguage("CMD");
    ASSERT_TRUE(cmd);
    // Without a "Catalog" the system's own name is used.
    EXPECT_EQ(cmd->catalog, "cmd");
    EXPECT_EQ(cmd->abbreviation, "CMD");
    EXPECT_FALSE(cmd->caseSensitive);
    // Of "^x" the first character alone is kept.
    EXPECT_EQ(cmd->lineContinuation, QChar('^'));
    EXPECT_EQ(cmd->clearScreen, "cls");
    EXPECT_EQ(cmd->singleLineComment, "rem ");
    EXPECT_TRUE(cmd->multiLineStart.isEmpty());
    EXPECT_EQ(cmd->lexer, "batch");
    // index is the system's position in the store's list.
    EXPECT_EQ(store.terminalLanguages()[size_t(cmd->index)].get(), cmd);

    LanguageSystem* linux = store.terminalLanguage("linux");
    ASSERT_TRUE(linux);
    EXPECT_EQ(linux->catalog, "Unix shells");
    // A description that does not say otherwise is case-sensitive.
    EXPECT_TRUE(linux->caseSensitive);
    EXPECT_EQ(linux->multiLineStart, ": '");
    EXPECT_EQ(linux->multiLineEnd, "'");
    // Views ask in lower case: a name with capitals is never found.
    EXPECT_FALSE(store.terminalLanguage("Loud"));

    // A folder without a description is a problem too, reported under the file name it should have
    // held.
    ASSERT_EQ(store.definitionProblems().size(), 2);
    const QString problems = store.definitionProblems().join('\n');
    EXPECT_TRUE(problems.contains("broken.system"));
    EXPECT_TRUE(problems.contains("empty.system"));
}

TEST_F(LanguageSystemTest, GrammarsAreReadOnceWhicheverViewAsksFirst)
{
    QTemporaryDir dir;
    writeSystem(dir, "linux", R"({"System": "linux"})");
    TestSupport::writeFile(dir.filePath("linux/bash.lexer"), "{}");
    TestSupport::writeFile(dir.filePath("linux/notes.txt"), "");
    CTerminalConfig& store = loadStore();
    store.loadTerminalLanguages(dir.path());
    LanguageSystem* linux = store.terminalLanguage("linux");
    ASSERT_TRUE(linux);

    std::atomic<int> loads{0};
    QStringList grammars;
    QString completions;
    // The counter is atomic because several threads may get here. The two plain variables rely on
    // the loader running once and on the joins before they are read.
    LanguageSystem::setLoader([&](LanguageSystem& language) {
        ++loads;
        grammars = language.grammarFiles();
        completions = language.companionPath(".complete");
    });
    // No system means nothing to complete: the answer is false, and a loader run here would push
    // loads to 2 below.
    EXPECT_FALSE(store.completeTerminalLanguage(nullptr));
    std::atomic<int> firsts{0};
    std::vector<std::thread> views;
    // True goes to the one call that did the completing, so four views add up to 1.
    for (int i = 0; i < 4; ++i)
        views.emplace_back([&] { firsts += store.completeTerminalLanguage(linux) ? 1 : 0; });
    for (std::thread& view : views)
        view.join();
    EXPECT_EQ(loads.load(), 1);
    EXPECT_EQ(firsts.load(), 1);
    EXPECT_TRUE(linux->isComplete());
    // notes.txt is left out, since it is no .lexer file.
    EXPECT_EQ(grammars, QStringList({QDir(dir.filePath("linux")).absoluteFilePath("bash.lexer")}));
    // The path is built from the system's name, whether or not the file exists; none was written
    // here.
    EXPECT_EQ(completions, QDir(dir.filePath("linux")).absolutePath() + "/linux.complete");
}

TEST_F(LanguageSystemTest, BrokenDefinitionFilesAreToldToTheUserAtLoading)
{
    // These must be written before loadStore, which reads the shipped files: two are cut off and
    // one is sound.
    profile_.writeShipped("terminal/protocols/telnet.protocol", R"({"protocol": )");
    profile_.writeShipped("terminal/schemes/broken/broken.system", R"({"System": )");
    profile_.writeShipped("terminal/schemes/linux/linux.system", R"({"System": "linux"})");
    CTerminalConfig& store = loadStore();
    // A broken neighbour does not keep a sound system from loading.
    EXPECT_TRUE(store.terminalLanguage("linux"));
    // One box for all of them, naming each file.
    ASSERT_EQ(messages_.size(), 1) << messages_.join('\n').toStdString();
    EXPECT_TRUE(messages_[0].contains("telnet.protocol")) << messages_[0].toStdString();
    EXPECT_TRUE(messages_[0].contains("broken.system")) << messages_[0].toStdString();
}

TEST_F(LanguageSystemTest, TheProgramsLoaderAddsTheToolsOfASystemAndTellsOfABrokenFile)
{
    QTemporaryDir dir;
    writeSystem(dir, "linux", R"({"System": "linux"})");
    TestSupport::writeFile(dir.filePath("linux/linux.tools"), R"([{"name": "Disk usage", "command": "df -h"}])");
    writeSystem(dir, "cmd", R"({"System": "cmd"})");
    // This parses as JSON but is an object where an array is wanted, so the shape is what gets
    // refused.
    TestSupport::writeFile(dir.filePath("cmd/cmd.tools"), R"({"name": "not an array"})");
    writeSystem(dir, "plain", R"({"System": "plain"})");
    CTerminalConfig& store = loadStore();
    store.loadTerminalLanguages(dir.path());
    // Puts the program's own loader in place; without it, completing a system would not read its
    // tools file.
    CTerminalConfig::installTerminalLanguageLoader();

    ASSERT_TRUE(globalConfig());
    EXPECT_TRUE(store.completeTerminalLanguage(store.terminalLanguage("linux")));
    EXPECT_EQ(globalConfig()->toolNames(QString(), "linux"), QStringList{"Disk usage"});
    // A system without a tools file is no problem.
    EXPECT_TRUE(store.completeTerminalLanguage(store.terminalLanguage("plain")));
    // A message may arrive only once the event loop runs, so the loop gets some time before the
    // list is taken to be empty.
    TestSupport::spin(20);
    EXPECT_TRUE(messages_.isEmpty()) << messages_.join('\n').toStdString();

    // The broken tools file does not make completion fail: the call still returns true, and the
    // message follows.
    EXPECT_TRUE(store.completeTerminalLanguage(store.terminalLanguage("cmd")));
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !messages_.isEmpty(); }));
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_TRUE(messages_[0].contains("cmd.tools")) << messages_[0].toStdString();
}

} // namespace test_LanguageSystemTest
