#pragma once

// The snapshot record lives with the editor core, which applies it; the
// emulator fills it.
#include "text/editor/TerminalSnapshot.h"
