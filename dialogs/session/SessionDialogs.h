#pragma once

// Hands the session dialog and the dialogs it opens to the windows and panes
// that ask for them.
void installSessionDialogs();
