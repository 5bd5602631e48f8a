#pragma once

#include "session/SuperSession.h"
#include "testing/TestSupport.h"

#include <QObject>
#include <QVariant>

// Asks the session as the program does, without blocking the loop (the
// session's thread may ask this thread's views meanwhile), and waits for the
// answer: invalid when the thread is not there to answer or none came
// within timeoutMs.
inline QVariant askSession(SuperSession* session, int type, const QVariant& wParam = QVariant(),
    const QVariant& lParam = QVariant(), int timeoutMs = 30000)
{
    QObject receiver;
    bool answered = false;
    QVariant result;
    session->asyncRequest(type, wParam, lParam, &receiver, [&](const QVariant& answer) {
        answered = true;
        result = answer;
    });
    TestSupport::waitUntil([&] { return answered; }, timeoutMs);
    return result;
}
