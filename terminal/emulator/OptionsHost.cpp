/*
 * Files loggers under a name and finds them by that same name; looking up an unknown name adds no
 * entry.
 */
#include "terminal/emulator/OptionsHost.h"

#include "terminal/emulator/TermLogSink.h"

OptionsHost::OptionsHost(const TermDefinitionList* definitions)
    : definitions_(definitions)
{
}

void OptionsHost::addLogger(const QString& name, TermLogSink* logger)
{
    loggers_.insert(name, logger);
}

TermLogSink* OptionsHost::findLogger(const QString& name) const
{
    return loggers_.value(name).data();
}
