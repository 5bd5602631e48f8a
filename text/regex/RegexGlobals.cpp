#include "text/regex/RegexGlobals.h"

#include "app/CGlobalConfig.h"
#include "text/regex/RegexRecord.h"

std::mutex& regexGlobalMutex()
{
    // Never destroyed, so the release at exit finds it whatever the order in
    // which static objects go.
    static std::mutex* mutex = [] {
        CGlobalConfig::addExitRelease(releaseRegexGlobals);
        return new std::mutex;
    }();
    return *mutex;
}

void releaseRegexGlobals()
{
    std::lock_guard<std::mutex> lock(regexGlobalMutex());
    regexEngineEnd();
}
