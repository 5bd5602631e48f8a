/*
 * Gives the popup interface's virtual destructor its single out-of-line definition.
 */
#include "text/editor/CompletionPopup.h"

CompletionPopup::~CompletionPopup() = default;
