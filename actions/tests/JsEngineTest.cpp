#include "actions/JsEngine.h"
#include "actions/SoundPlayer.h"
#include "app/SuperApplication.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QPointer>

TEST(JsEngineTest, ScriptsSeeTheApplicationObject)
{
    SuperApplication* app = superApp();
    {
        JsEngine engine;
        EXPECT_EQ(engine.evaluate("typeof application.sendKeys").toString(), "function");
        EXPECT_EQ(engine.evaluate("application.isCursorHidden()").toBool(), false);
        engine.evaluate("application.setLockScreenTimeout(3)");
        EXPECT_EQ(app->lockScreenTimeout(), 180000);
        engine.evaluate("application.setLockScreenTimeout(0)");
        // A function result is called; an error comes back as its message.
        EXPECT_EQ(engine.evaluate("(function () { return 6 * 7; })").toInt(), 42);
        EXPECT_FALSE(engine.hasError());
        EXPECT_TRUE(engine.evaluate("nosuchname.x").toString().contains("ReferenceError"));
        EXPECT_TRUE(engine.hasError());
    }
    // The engine's garbage collection must never take the application with it.
    JsEngine second;
    second.evaluate("application = null; gc();");
    EXPECT_EQ(superApp(), app);
}

TEST(SoundPlayerTest, APlayerThatCannotPlayDeletesItself)
{
    QObject owner;
    QPointer<SoundPlayer> player = SoundPlayer::play("/nonexistent/sound.wav", &owner);
    EXPECT_TRUE(TestSupport::waitUntil([&] { return player.isNull(); }, 10000));
}
