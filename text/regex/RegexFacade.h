#pragma once

// The one door through which the rest of the program compiles and runs the
// engine's regexes over subjects read through a MatchContext.

#include <QByteArray>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct CaptureTreeNode;
struct CodecDescriptor;
struct MatchContext;
struct MatchRegion;
struct NamedGroupMatch;
struct PatternSyntax;
namespace RegexEngine {
struct re_pattern_buffer;
}

// ---- Compilation ------------------------------------------------------------------
// An owned record (free with freeRegexRecord), or null with the message in error.
RegexEngine::re_pattern_buffer* compileEngineRegex(const uint8_t* begin, const uint8_t* end, unsigned options,
                                      const CodecDescriptor* codec, const PatternSyntax* syntax, std::string* error);
std::shared_ptr<RegexEngine::re_pattern_buffer> compileRegex(const char* begin, const char* end, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error);
std::shared_ptr<RegexEngine::re_pattern_buffer> compileRegex(const std::string& pattern, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error);
std::shared_ptr<RegexEngine::re_pattern_buffer> compileRegex(const QByteArray& pattern, unsigned options,
                                                const CodecDescriptor* codec, const PatternSyntax* syntax,
                                                std::string* error);

// ---- Search and anchored matches --------------------------------------------------
// The start of the first match between start and range (backward when range <
// start), -1 for none or an empty pointer, or a negative error code.
int64_t searchRegex(MatchContext& context, const std::shared_ptr<RegexEngine::re_pattern_buffer>& regex, int64_t end,
                    int64_t start, int64_t range, MatchRegion* region);
// With the context's region when keepRegion is set.
int64_t searchRegex(MatchContext& context, const std::shared_ptr<RegexEngine::re_pattern_buffer>& regex, int64_t end,
                    int64_t start, int64_t range);
// Anchored engine matches (no PCRE2): the match length or -1.
int64_t matchEngineRegex(const std::shared_ptr<RegexEngine::re_pattern_buffer>& regex, MatchContext& context, int64_t at,
                         int64_t end, MatchRegion* region, unsigned options);
int64_t matchEngineRegex(const std::shared_ptr<RegexEngine::re_pattern_buffer>& regex, MatchContext& context, int64_t at,
                         int64_t end);
// gpos -1 means at.
int64_t matchEngineRegexWithGpos(const std::shared_ptr<RegexEngine::re_pattern_buffer>& regex, MatchContext& context,
                                 int64_t gpos, int64_t at, int64_t end, unsigned options);

// ---- Results ----------------------------------------------------------------------
int64_t regexGroupStart(const MatchContext& context, int group);
int64_t regexGroupEnd(const MatchContext& context, int group);
int matchResultCount(const MatchContext& context);
int64_t matchLength(const MatchContext& context);
int64_t regionGroupStart(const MatchRegion* region, int group);
int64_t regionGroupEnd(const MatchRegion* region, int group);
int64_t regionGroupLength(const MatchRegion* region, int group);

// ---- Names ------------------------------------------------------------------------
void regexNamedGroups(const RegexEngine::re_pattern_buffer* regex, std::vector<std::pair<std::string, int>>* out);
void matchedNamedGroups(const RegexEngine::re_pattern_buffer* regex, const MatchRegion* region, std::vector<NamedGroupMatch>* out);
int regexGroupNumberOfName(const char* name, const char* nameEnd, RegexEngine::re_pattern_buffer* regex,
                           const MatchRegion* region);
std::vector<int> groupNumbersOfName(RegexEngine::re_pattern_buffer* regex, const char* name, const char* nameEnd);
int regexNameCount(const RegexEngine::re_pattern_buffer* regex);
// The group numbers of a name, or a negative code when there is none.
int regexGroupNumbersOfName(RegexEngine::re_pattern_buffer* regex, const uint8_t* name, const uint8_t* nameEnd,
                            const int** numbers);

// How far past a match start a match of the regex may read (look-ahead
// included), or -1 when that is unbounded.
int64_t regexMaxReach(const RegexEngine::re_pattern_buffer* regex);

// Same compiled program, encoding and (unless tolerant) syntax and options.
bool regexEquals(const RegexEngine::re_pattern_buffer* a, const RegexEngine::re_pattern_buffer* b, bool tolerant);
