/*
 * Compiles a pattern under one encoding and falls back to a second.
 */
#include "lang/features/ProbeRegex.h"

#include "text/regex/CodecDescriptor.h"
#include "text/regex/PatternSyntax.h"
#include "text/regex/RegexFacade.h"

#include <string>

std::shared_ptr<RegexEngine::re_pattern_buffer> compileProbeRegex(const QByteArray& text, unsigned options)
{
    std::string error;
    if (auto regex = compileRegex(text, options, &CodecUsAscii, &regexSyntax, &error))
        return regex;
    // The error text stays local, so a caller sees a failure just as a null result.
    return compileRegex(text, options, &CodecUtf8, &regexSyntax, &error);
}
