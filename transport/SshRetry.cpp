/*
 * Repeats a library call while it answers againCode, pausing between attempts through a
 * replaceable function. The pause is one process-wide atomic pointer, so a swap affects every
 * later repeat on any thread.
 */
#include "transport/SshRetry.h"

#include "app/DebugLog.h"
#include "transport/SshException.h"
#include "transport/ThreadInterruption.h"

#include <QThread>

#include <atomic>
#include <string>

namespace {

constexpr int kMaxAttempts = 6;
constexpr unsigned long kPauseMs = 500;

void sleepBetweenAttempts(int)
{
    QThread::msleep(kPauseMs);
}

std::atomic<SshRetryPause> g_pause{&sleepBetweenAttempts};

} // namespace

SshRetryPause setSshRetryPause(SshRetryPause pause)
{
    return g_pause.exchange(pause ? pause : &sleepBetweenAttempts);
}

int callWithRetry(const char* name, const std::function<int()>& operation, int againCode)
{
    int result = -1;
    for (int attempt = 1; attempt <= kMaxAttempts; ++attempt) {
        if (interruptionRequested())
            break;
        if (attempt > 1) {
            if (isDebugLogOpen())
                writeDebugLog("Retry " + std::to_string(attempt) + "th time: " + (name ? name : ""));
            g_pause.load()(attempt);
        }
        result = operation();
        if (result != againCode)
            return result;
    }
    // Reached after an interruption or the last attempt. Interrupted before the first call, result
    // is still -1 and is returned, unless againCode is itself -1, which throws.
    if (result != againCode)
        return result;
    throw Ssh::Exception(-1, "Time out, please try again.");
}
