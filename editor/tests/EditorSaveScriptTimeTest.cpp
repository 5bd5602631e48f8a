// A save the shipped editor makes for a script is native work the script
// waits for, not its own time: a 2 GiB save on a busy machine ran to its end
// and was then said to be a stopped action.
#include "ShippedEditorWindow.h"

#include "actions/JsEngine.h"
#include "editor/EditorView.h"

#include <QJSEngine>
#include <QTemporaryDir>
#include <QTextCodec>

#include <chrono>
#include <thread>

namespace test_EditorSaveScriptTimeTest {

// Stands for a write that takes its time: encoding the text waits first.
class SlowCodec final : public QTextCodec {
public:
    QByteArray name() const override { return QByteArrayLiteral("x-slow-save-test"); }
    int mibEnum() const override { return 3901; }
    int held = 0;

protected:
    QString convertToUnicode(const char* in, int length, ConverterState*) const override
    {
        return QString::fromUtf8(in, length);
    }
    QByteArray convertFromUnicode(const QChar* in, int length, ConverterState*) const override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(held));
        return QString(in, length).toUtf8();
    }
};

class EditorSaveScriptTime : public ShippedEditorWindow {};

TEST_F(EditorSaveScriptTime, TheEditorsSaveIsNotTheScriptsTime)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    ASSERT_TRUE(TestSupport::writeFile(path, "kept\n"));
    TextEdit* edit = openFocused(path);
    ASSERT_NE(edit, nullptr);
    auto* view = dynamic_cast<EditorView*>(window_->currentView());
    ASSERT_NE(view, nullptr);
    // Qt owns every codec made, until the process ends.
    static auto* codec = new SlowCodec;
    codec->held = int(JsEngine::budgetOf(ScriptEngine::Budget::Refresh).count()) * 5 / 2;
    view->setCodec(codec);
    edit->replace(0, 0, QStringLiteral("x"));

    main_->resetScriptEngine();
    auto* engine = qobject_cast<JsEngine*>(main_->scriptEngine());
    ASSERT_NE(engine, nullptr);
    engine->engine()->globalObject().setProperty("view", engine->wrapObject(view));
    const QJSValue result = engine->call(engine->evaluate("(function () { return view.save(); })"), {},
                                         ScriptEngine::Budget::Refresh, "the test");
    EXPECT_FALSE(engine->lastRunStopped());
    EXPECT_EQ(result.toString().toStdString(), path.toStdString());
    EXPECT_EQ(TestSupport::readFile(path), "xkept\n");
    codec->held = 0;
}

} // namespace test_EditorSaveScriptTimeTest
