/*
 * Constructs and destroys the state where CompletionPopup is a complete type.
 */
#include "text/editor/CompletionState.h"

#include "text/editor/CompletionItemList.h"
#include "text/editor/CompletionPopup.h"

CompletionState::CompletionState() = default;

CompletionState::~CompletionState() = default;
