/*
 * Wraps the ColorScheme constructor in a lambda that hands ownership of the new scheme to its
 * caller.
 */
#include "lang/grammar/ColorSchemeFactory.h"

#include "app/AbstractMainWindow.h"
#include "lang/grammar/ColorScheme.h"

ThemeColorSchemeFactory colorSchemeFactory()
{
    return [](AbstractMainWindow* owner) -> std::unique_ptr<ThemeColorScheme> {
        return std::make_unique<ColorScheme>(owner);
    };
}
