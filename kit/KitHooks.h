#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ActionEngine;
class KitCommandPalette;
class KitSwitcher;
class MainWindow;
class QObject;
class QWidget;
class ScriptEngine;
class Tool;
class ToolProcess;

// The parts of the user interface that layers above the window framework
// make (actions, key maps, scripts, side panes, dialogs), installed by the
// composition root. A hook left empty leaves that part out: no actions, no
// key bindings, no scripts, no kit bar, no command palette, no dialogs, no
// tool runs. GUI thread only.
namespace KitHooks {

struct Hooks {
    std::function<ScriptEngine*(MainWindow* window)> scriptEngine;
    std::function<ActionEngine*(MainWindow* window)> actionEngine;
    std::function<KitSwitcher*(MainWindow* window)> kitBar;
    std::function<KitCommandPalette*(QWidget* parent)> commandPalette;
    std::function<ToolProcess*(const std::shared_ptr<Tool>& tool, QObject* parent)> toolRunner;
    // The global settings dialog, opened window-modal.
    std::function<void(QWidget* parent)> settingsDialog;
    // The Run Tool dialog, modal: the tool definition typed, empty when cancelled.
    std::function<QString(QWidget* parent)> runToolDialog;
    // The focus-mode dialog, window-modal: it reports once how it ended, with
    // its "show this dialog" box and the settings chosen.
    std::function<void(QWidget* parent, bool show, const QJsonObject& settings,
                       std::function<void(bool accepted, bool show, const QJsonObject& settings)> finished)>
        focusModeDialog;
    // The text encodings of the editor layer.
    std::function<QStringList(bool detail, bool separator)> encodings;
};

void install(const Hooks& hooks);
const Hooks& hooks();

} // namespace KitHooks
