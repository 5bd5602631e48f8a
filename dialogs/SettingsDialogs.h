#pragma once

// Hands the settings dialog, the lock screen and the smaller dialogs to the
// windows, panes and views that ask for them.
void installSettingsDialogs();
