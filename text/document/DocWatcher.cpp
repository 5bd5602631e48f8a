/*
 * Gives watchers a default that leaves both outputs of serializedSelection untouched.
 */
#include "text/document/DocWatcher.h"

DocWatcher::~DocWatcher() = default;

bool DocWatcher::serializedSelection(QByteArray*, bool*) const
{
    return false;
}
