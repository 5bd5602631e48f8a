#pragma once

namespace KitHooks {
struct Hooks;
}

// Puts this layer into the window framework: the script engine, actions and
// key maps of main windows, the command palette, tool runs and the Run Tool
// dialog go into the hooks; the builder of menus, tool bars and status bars
// and the runner of status-bar item scripts are installed at once. Called by
// the composition root before it installs the hooks.
void installActionsLayer(KitHooks::Hooks& hooks);
