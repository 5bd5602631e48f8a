#include "text/layout/CallTipState.h"
