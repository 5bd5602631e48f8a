#include "dialogs/SettingsDialogs.h"

void installSettingsDialogs()
{
}
