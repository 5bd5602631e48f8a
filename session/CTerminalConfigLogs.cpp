// Where the store puts session logs.

#include "session/CTerminalConfig.h"

QString CTerminalConfig::sessionLogFolder() const
{
    return userFilePath("/logs/");
}
