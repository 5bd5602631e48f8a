#pragma once

// The editor's call tip; kept under its earlier name for callers that still use it.
#include "text/layout/CallTip.h"

using CallTipState = CallTip;
