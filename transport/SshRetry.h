#pragma once

#include <functional>

// Runs one library call that the library may ask to repeat: at most six
// attempts, a pause of 500 ms before each repeat, and the calling thread's
// interruption request checked before every attempt. Returns the first answer
// that is not againCode; an interruption seen before the first attempt gives -1
// without a call; six "again" answers (or an interruption after one) throw
// Ssh::Exception (-1, "Time out, please try again.").
//
// name labels the trace line of each repeat in the debug log.
int callWithRetry(const char* name, const std::function<int()>& operation, int againCode);

// The pause between attempts. Tests swap it so that no test waits on the
// clock; attempt is the number (2..6) of the attempt about to be made.
using SshRetryPause = void (*)(int attempt);
// Installs a pause (null restores the 500 ms sleep); returns the previous one.
SshRetryPause setSshRetryPause(SshRetryPause pause);
