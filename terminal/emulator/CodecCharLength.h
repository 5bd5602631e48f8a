#pragma once

#include <QByteArray>

#include <cstdint>

// The length of the character that starts at a byte, for the encodings a
// session can use. The parser skips text a character at a time with it, and
// text input cuts the received bytes into characters with it.
using CharLengthFunction = int (*)(const unsigned char* p, int64_t available);

// Null for an encoding whose characters cannot be measured from their bytes
// (UTF-16, UTF-32); such a codec is not applied to a session.
CharLengthFunction charLengthForCodec(const QByteArray& codecName);
