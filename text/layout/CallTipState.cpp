#include "text/layout/CallTipState.h"

CallTipState::CallTipState() = default;
CallTipState::~CallTipState() = default;
