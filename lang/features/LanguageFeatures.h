#pragma once

// Hands the language features (completion, folds, outline, indentation, pairs,
// word marks) to the editor and the panes that use them.
void installLanguageFeatures();
