#include "app/PasswordPrompt.h"

namespace {

PasswordPrompt::Handler& installedHandler()
{
    static PasswordPrompt::Handler handler;
    return handler;
}

} // namespace

PasswordPromptAnswer PasswordPrompt::ask(const PasswordPromptRequest& request)
{
    const Handler& handler = installedHandler();
    if (handler)
        return handler(request);
    PasswordPromptAnswer unanswered;
    unanswered.asked = false;
    return unanswered;
}

void PasswordPrompt::setHandler(Handler handler)
{
    installedHandler() = std::move(handler);
}
