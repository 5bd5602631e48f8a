#pragma once

#include <QString>

// What the session log and the user log show and propose alike: the tool tips
// that explain the file-name placeholders and the line pattern, and the file a
// browse dialog starts at.
namespace LogFileHelp {

extern const char* const defaultFileName; // "%n_%Y-%m-%d_%H-%M-%S.log"
extern const char* const defaultPattern;  // "[%Y-%m-%d %H:%M:%S] %v"
extern const char* const fileFilter;

QString fileNameToolTip();
QString patternToolTip();

// The typed path when it names a file; inside it the default name when it
// names a folder; otherwise its name (or the default one) in its folder, or in
// the fallback folder when that folder does not exist.
QString proposedPath(const QString& typed, const QString& fallbackFolder);

} // namespace LogFileHelp
