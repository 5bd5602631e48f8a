#include "PanesFixture.h"

#include "actions/ToolRunner.h"
#include "app/JsonFile.h"
#include "app/Tool.h"
#include "panes/OutputPane.h"
#include "panes/ToolMessages.h"
#include "text/widgets/TextView.h"
#include "widgets/TabGroup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace test_OutputPaneTest {

class OutputPaneTest : public PanesFixture {
protected:
    void SetUp() override
    {
        PanesFixture::SetUp();
        KitClasses::registerPane<OutputPane>(QStringLiteral("OutputPane"));
    }

    OutputPane* showPane()
    {
        terminal_->setPaneVisible(QStringLiteral("OutputPane"), true);
        auto* pane = qobject_cast<OutputPane*>(terminal_->findPane(QStringLiteral("OutputPane")));
        if (pane)
            pane->loadIfPending();
        return pane;
    }

    // Runs the definition the way the window does and waits for its end.
    TextView* run(OutputPane* pane, const QJsonObject& definition)
    {
        auto tool = std::make_shared<Tool>(jsonFromVariant(definition.toVariantMap()));
        auto* runner = new ToolRunner(tool, terminal_);
        bool ended = false;
        QObject::connect(runner, &ToolProcess::captured, [&] { ended = true; });
        QObject::connect(runner, &ToolProcess::errored, [&] { ended = true; });
        runner->start();
        if (runner->process())
            QObject::connect(runner->process(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                             [&] { ended = true; });
        TestSupport::waitUntil([&] { return ended; }, 10000);
        QCoreApplication::processEvents();
        return qobject_cast<TextView*>(pane->toolText(tool->displayName()).value<QObject*>());
    }

    static QString text(TextView* view) { return QString::fromUtf8(view->subData(0, view->length())); }
};

TEST_F(OutputPaneTest, RunsShareTheirToolsTabAndEndWithTimeAndExitCode)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QJsonObject tool{{"name", "Fail"}, {"command", "sh"}, {"arguments", QJsonArray{"-c", "printf partial; exit 2"}},
                           {"stdout", "showOutput"}};
    TextView* view = run(pane, tool);
    ASSERT_TRUE(view);
    EXPECT_TRUE(text(view).startsWith(QLatin1String("partial\n[Finished in "))) << text(view).toStdString();
    EXPECT_TRUE(text(view).endsWith(QLatin1String("s, Exit code 2]"))) << text(view).toStdString();
    run(pane, tool);
    EXPECT_EQ(pane->tools(), QStringList{"Fail"});
    EXPECT_EQ(text(view).count(QLatin1String("partial")), 1);
}

TEST_F(OutputPaneTest, AMessageOpensItsFileAtTheToolsLineAndColumnInItsFolder)
{
    QTemporaryDir folder;
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    const QString script = QStringLiteral("printf 'src/a.c:12:5: error\\nb.c\\n  7: note\\nnothing here\\n'");
    TextView* view = run(pane, {{"name", "Cc"}, {"command", "sh"}, {"arguments", QJsonArray{"-c", script}},
                                {"stdout", "showOutput"}, {"workingDirectory", folder.path()},
                                {"matchs", QJsonArray{"^(?<path>[^:\\s]+):(?<line>\\d+):(?<column>\\d+)",
                                                      "^(?<path>\\S+\\.c)$", "^\\s+(?<line>\\d+):"}}});
    ASSERT_TRUE(view);
    ToolMessage first = pane->parseMessage(view, 0);
    EXPECT_EQ(first.path, QDir::cleanPath(folder.path() + QStringLiteral("/src/a.c")));
    EXPECT_EQ(first.line, 12);
    EXPECT_EQ(first.column, 5);
    ToolMessage grouped = pane->parseMessage(view, 2);
    EXPECT_EQ(grouped.path, QDir::cleanPath(folder.path() + QStringLiteral("/b.c")));
    EXPECT_EQ(grouped.line, 7);
    EXPECT_TRUE(pane->parseMessage(view, 3).path.isEmpty());
    EXPECT_EQ(pane->nextMessage(true), 0);
    pane->locateMessage(0);
    EXPECT_EQ(pane->nextMessage(true), 1);
    EXPECT_EQ(pane->nextMessage(false), -1);
}

TEST_F(OutputPaneTest, LookingUpEveryLineOfAHugeListingStaysLinear)
{
    OutputPane* pane = showPane();
    ASSERT_TRUE(pane);
    auto* view = new TextView(1, pane);
    auto* messages = new ToolMessages(view);
    messages->setPatterns({"^(?<path>\\S+\\.c)$", "^\\s+(?<line>\\d+):"});
    QByteArray listing = "head.c\n";
    for (int i = 0; i < 20000; ++i)
        listing += "  " + QByteArray::number(i + 1) + ": x\n";
    view->forceAppendText(-1, listing);
    QElapsedTimer clock;
    clock.start();
    for (int line = 1; line < 20000; ++line)
        ASSERT_EQ(messages->parse(line).path, QStringLiteral("head.c"));
    // Walking back to the heading for every line would scan 200 million lines.
    EXPECT_LT(clock.elapsed(), 20000);
}

} // namespace test_OutputPaneTest
