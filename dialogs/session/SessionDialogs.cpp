#include "dialogs/session/SessionDialogs.h"

void installSessionDialogs()
{
}
