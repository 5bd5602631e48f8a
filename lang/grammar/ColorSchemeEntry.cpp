/*
 * Defines the special members where ScopeSelector and TextStyle are complete types, as deleting
 * through the unique_ptr members requires.
 */
#include "lang/grammar/ColorSchemeEntry.h"

#include "lang/grammar/ScopeSelector.h"
#include "text/layout/TextStyle.h"

ColorSchemeEntry::ColorSchemeEntry() = default;
ColorSchemeEntry::~ColorSchemeEntry() = default;
ColorSchemeEntry::ColorSchemeEntry(ColorSchemeEntry&&) noexcept = default;
ColorSchemeEntry& ColorSchemeEntry::operator=(ColorSchemeEntry&&) noexcept = default;
