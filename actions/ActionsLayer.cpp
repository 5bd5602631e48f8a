/*
 * Fills the hooks with capture-free lambdas that build nothing until they are called, so
 * installing the layer creates no engine, palette, tool runner or dialog by itself.
 */
#include "actions/ActionsLayer.h"

#include "actions/CommandPalette.h"
#include "actions/JsEngine.h"
#include "actions/MenuBuilder.h"
#include "actions/RunToolDialog.h"
#include "actions/ToolRunner.h"
#include "actions/WindowActions.h"
#include "app/SuperApplication.h"
#include "kit/KitHooks.h"
#include "kit/MainWindow.h"
#include "widgets/StatusBar.h"

#include <QCoreApplication>

void installActionsLayer(KitHooks::Hooks& hooks)
{
    hooks.scriptEngine = [](MainWindow* window) -> ScriptEngine* { return new JsEngine(window); };
    hooks.actionEngine = [](MainWindow* window) -> ActionEngine* { return new WindowActions(window); };
    hooks.commandPalette = [](QWidget* parent) -> KitCommandPalette* { return new CommandPalette(parent); };
    hooks.toolRunner = [](const std::shared_ptr<Tool>& tool, QObject* parent) -> ToolProcess* {
        return new ToolRunner(tool, parent);
    };
    // A dialog that is not accepted gives a null QString in place of a configuration.
    hooks.runToolDialog = [](QWidget*) {
        RunToolDialog dialog;
        return dialog.exec() == QDialog::Accepted ? dialog.config() : QString();
    };
    MenuBuilder::install();
    StatusBar::setScriptRunner([](QWidget* bar, const QString& source, QWidget* item) {
        auto* window = qobject_cast<MainWindow*>(mainWindowOf(bar));
        if (!window)
            return;
        const QString what = QCoreApplication::translate("StatusBar", "a status-bar item's script");
        // The source may do its work while it is evaluated, or evaluate to a function. A function
        // is then called with the script object made for the item, under the same budget and
        // description.
        const QJSValue init = window->evaluate(source, ScriptEngine::Budget::Command, what);
        if (init.isCallable())
            window->callScript(init, {window->newScriptQObject(item)}, ScriptEngine::Budget::Command, what);
    });
}
