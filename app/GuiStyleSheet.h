#pragma once

#include <QString>

// The text steps of installing a theme's "gui.theme": its placeholders and its
// pixel lengths. Pure functions, so that any scale can be tried without a screen.
namespace GuiStyleSheet {

// Replaces "$(AppDir)" and then "$(SystemFonts)", case-sensitively.
QString fillPlaceholders(QString sheet, const QString& applicationFolder, const QString& systemFontFamily);

// Multiplies every positive number written directly before "px" by the scale,
// unless it is part of a longer word or follows a "+". The text is scanned once.
QString rescaleLengths(QString sheet, double scale);

} // namespace GuiStyleSheet
