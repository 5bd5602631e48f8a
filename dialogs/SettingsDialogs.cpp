/*
 * Runs nine install functions in a fixed order; the one for sync input, for instance, only
 * registers an opener, and its dialog is built when a window asks for it.
 */
#include "dialogs/SettingsDialogs.h"

#include "dialogs/DefaultEditorDialog.h"
#include "dialogs/FocusModeDialog.h"
#include "dialogs/LockScreenWidget.h"
#include "dialogs/ModemFileDialog.h"
#include "dialogs/PasteDialog.h"
#include "dialogs/QuickDialog.h"
#include "dialogs/RemoteFileDialog.h"
#include "dialogs/SyncInputDialog.h"
#include "dialogs/SettingDialog.h"

void installSettingsDialogs()
{
    installSettingDialog();
    installRemoteFileDialog();
    installDefaultEditorDialog();
    installPasteDialog();
    installModemFileDialog();
    installLockScreen();
    installQuickDialog();
    installSyncInputDialog();
    installFocusModeDialog();
}
