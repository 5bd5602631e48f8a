/*
 * Gets a line of text from the installed handler or, when there is none, from a modal input
 * dialog.
 */
#include "app/TextPrompt.h"

#include <QInputDialog>
#include <QLabel>

namespace {

TextPrompt::Handler& installedTextHandler()
{
    static TextPrompt::Handler handler;
    return handler;
}

} // namespace

TextPromptAnswer TextPrompt::ask(const TextPromptRequest& request)
{
    if (const TextPrompt::Handler& handler = installedTextHandler())
        return handler(request);
    QInputDialog dialog(request.parent);
    dialog.setWindowTitle(request.title);
    dialog.setLabelText(request.label);
    // A label guesses rich text from its content by default; this shows any markup in the request
    // as typed.
    if (auto* label = dialog.findChild<QLabel*>())
        label->setTextFormat(Qt::PlainText);
    dialog.setComboBoxItems(request.items);
    dialog.setComboBoxEditable(true);
    TextPromptAnswer answer;
    answer.accepted = dialog.exec() == QDialog::Accepted;
    // Filled in after a cancel too, so callers must look at accepted first.
    answer.text = dialog.textValue();
    return answer;
}

void TextPrompt::setHandler(Handler handler)
{
    installedTextHandler() = std::move(handler);
}
