#pragma once

#include <QVariant>
#include <QVector>

#include <functional>

class QObject;
class SuperSession;

// Several requests to a session's thread, answered together on the main
// thread once the last of them has come back. Nobody waits meanwhile: a
// session thread held by a slow server answers when it gets to them, and the
// window goes on answering the user until then.
class SessionQuestions {
public:
    struct Question {
        int type;
        QVariant wParam;
    };

    // The answers in the order of the questions, null where the session's
    // thread stopped first; all null at once without a session. Nothing when
    // the receiver has gone by then.
    static void ask(SuperSession* session, QObject* receiver, const QVector<Question>& questions,
        std::function<void(const QVariantList&)> answered);
};
