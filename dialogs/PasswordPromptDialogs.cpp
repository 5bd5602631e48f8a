/*
 * Answers password requests with modal dialogs: installPasswordDialogs hands runDialog to
 * PasswordPrompt, and request.kind picks MasterPasswordDialog for choosing a master password and
 * PasswordDialog for the rest.
 */
#include "dialogs/PasswordPromptDialogs.h"

#include "app/PasswordPrompt.h"
#include "dialogs/MasterPasswordDialog.h"
#include "dialogs/PasswordDialog.h"

namespace {

PasswordPromptAnswer runDialog(const PasswordPromptRequest& request)
{
    PasswordPromptAnswer answer;
    if (request.kind == PasswordPromptRequest::ChooseMasterPassword) {
        MasterPasswordDialog dialog(request.parent);
        dialog.setWindowTitle(request.title);
        answer.accepted = dialog.exec() == QDialog::Accepted;
        if (answer.accepted)
            answer.password = dialog.password();
        return answer;
    }
    PasswordDialog dialog(request.parent, request.prompt);
    dialog.setWindowTitle(request.title);
    answer.accepted = dialog.exec() == QDialog::Accepted;
    // The password is read only after Ok; a cancelled dialog leaves the answer's password as it
    // was constructed.
    if (answer.accepted)
        answer.password = dialog.password();
    return answer;
}

} // namespace

void installPasswordDialogs()
{
    PasswordPrompt::setHandler(runDialog);
}
