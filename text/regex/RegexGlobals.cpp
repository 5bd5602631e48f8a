#include "text/regex/RegexGlobals.h"

#include "text/regex/RegexRecord.h"

std::mutex& regexGlobalMutex()
{
    static std::mutex mutex;
    return mutex;
}

void releaseRegexGlobals()
{
    std::lock_guard<std::mutex> lock(regexGlobalMutex());
    regexEngineEnd();
}
