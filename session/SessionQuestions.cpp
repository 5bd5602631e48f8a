/*
 * Sends a batch of requests and gathers the replies in one shared record, which the reply
 * callbacks keep alive. The reply that brings the count to zero hands over the list.
 */
#include "session/SessionQuestions.h"

#include "session/SuperSession.h"

#include <memory>

void SessionQuestions::ask(SuperSession* session, QObject* receiver, const QVector<Question>& questions,
    std::function<void(const QVariantList&)> answered)
{
    struct Pending {
        QVariantList answers;
        int left = 0;
        std::function<void(const QVariantList&)> answered;
    };
    auto pending = std::make_shared<Pending>();
    // Null placeholders let a reply be stored by index, whatever the order of arrival.
    for (int i = 0; i < questions.size(); ++i)
        pending->answers.append(QVariant());
    // Set before the first request goes out, since the callbacks count down from it.
    pending->left = questions.size();
    pending->answered = std::move(answered);
    if (!session || questions.isEmpty()) {
        pending->answered(pending->answers);
        return;
    }
    for (int i = 0; i < questions.size(); ++i) {
        session->asyncRequest(questions.at(i).type, questions.at(i).wParam, QVariant(), receiver,
            [pending, i](const QVariant& answer) {
                pending->answers[i] = answer;
                if (--pending->left == 0)
                    pending->answered(pending->answers);
            });
    }
}
