/*
 * Grades a typed entry name; an empty one also counts as unfinished.
 */
#include "filer/EntryNameValidator.h"

QValidator::State EntryNameValidator::validate(QString& input, int&) const
{
    if (input.isEmpty() || input.contains(QLatin1Char('/')) || input.contains(QChar(0)))
        return Intermediate;
    return Acceptable;
}
