#pragma once

#include <QByteArray>

#include <memory>

namespace RegexEngine {
struct re_pattern_buffer;
}

// Patterns that the regex engine alone runs (triggers, mark rules): compiled
// with the engine's own syntax, as US-ASCII first and as UTF-8 when that
// fails. Empty when neither compiles.
std::shared_ptr<RegexEngine::re_pattern_buffer> compileProbeRegex(const QByteArray& text, unsigned options);
