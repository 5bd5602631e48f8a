/*
 * Keeps the constructor out of line; the header defines the overrides.
 */
#include "ViewshotEditor.h"

ViewshotEditor::ViewshotEditor() = default;
