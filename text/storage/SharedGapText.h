#pragma once

#include "text/storage/GapBuffer.h"

// One version of the bytes of a 32-bit text: a byte gap buffer whose atomic
// reference count lets snapshots keep reading it on worker threads. A version
// with more than one holder is never written; the storage copies it first.
using SharedGapText = GapBuffer<char>;
