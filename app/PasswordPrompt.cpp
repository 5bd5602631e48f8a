/*
 * Passes each password request to the one installed handler; without one, ask() returns at once
 * with an answer that is neither accepted nor marked as asked.
 */
#include "app/PasswordPrompt.h"

namespace {

PasswordPrompt::Handler& installedPasswordHandler()
{
    static PasswordPrompt::Handler handler;
    return handler;
}

} // namespace

PasswordPromptAnswer PasswordPrompt::ask(const PasswordPromptRequest& request)
{
    const Handler& handler = installedPasswordHandler();
    if (handler)
        return handler(request);
    PasswordPromptAnswer unanswered;
    unanswered.asked = false;
    return unanswered;
}

void PasswordPrompt::setHandler(Handler handler)
{
    installedPasswordHandler() = std::move(handler);
}
