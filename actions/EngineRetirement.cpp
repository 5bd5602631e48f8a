/*
 * Builds the one shared notifier on the first call to instance().
 */
#include "actions/EngineRetirement.h"

EngineRetirement* EngineRetirement::instance()
{
    static EngineRetirement notifier;
    return &notifier;
}
