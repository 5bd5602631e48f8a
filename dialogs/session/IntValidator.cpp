/*
 * Parses into a wider type before clamping, so 123456789 still fits and becomes 99999999, while
 * "abc" becomes 0.
 */
#include "dialogs/session/IntValidator.h"

#include <algorithm>

IntValidator::IntValidator(QObject* parent)
    : QIntValidator(0, 99999999, parent)
{
}

void IntValidator::fixup(QString& input) const
{
    bool ok = false;
    const qlonglong value = input.trimmed().toLongLong(&ok);
    const qlonglong clamped = std::max<qlonglong>(std::min<qlonglong>(ok ? value : 0, top()), bottom());
    input = QString::number(clamped);
}
