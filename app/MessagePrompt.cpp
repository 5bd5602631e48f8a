/*
 * Turns a prompt request into a Qt message box, or into a call of the installed handler when there
 * is one. Both show() and notify() look at that process-wide handler first. Without it, show()
 * blocks in a modal box until a button is chosen, and warning() goes the same way but drops the
 * answer. By contrast, notify() leaves a non-modal box behind and returns; if it has no parent,
 * NoticeAdopter ties it to the next window shown.
 */
#include "app/MessagePrompt.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>

namespace {

MessagePrompt::Handler& installedMessageHandler()
{
    // Built on the first call, so a handler can be set at any point of the start-up; an empty
    // function tests false and selects the real boxes.
    static MessagePrompt::Handler handler;
    return handler;
}

QMessageBox::Icon iconOf(Tovik::MessageLevel level)
{
    switch (level) {
    case Tovik::InfoMessage: return QMessageBox::Information;
    case Tovik::QuestionMessage: return QMessageBox::Question;
    case Tovik::WarningMessage: return QMessageBox::Warning;
    case Tovik::ErrorMessage:
    case Tovik::CriticalMessage: return QMessageBox::Critical;
    case Tovik::NormalMessage: break;
    }
    return QMessageBox::NoIcon;
}

// Read in both directions by showModalBox(): from the requested flags to toolkit buttons, and from
// the clicked button back. A button without a row here is neither shown nor returned.
const std::pair<Tovik::StandardButton, QMessageBox::StandardButton> buttonPairs[] = {
    {Tovik::OkButton, QMessageBox::Ok},           {Tovik::YesButton, QMessageBox::Yes},
    {Tovik::YesToAllButton, QMessageBox::YesToAll}, {Tovik::NoButton, QMessageBox::No},
    {Tovik::NoToAllButton, QMessageBox::NoToAll},   {Tovik::AbortButton, QMessageBox::Abort},
    {Tovik::ApplyButton, QMessageBox::Apply},       {Tovik::CancelButton, QMessageBox::Cancel},
    {Tovik::CloseButton, QMessageBox::Close},       {Tovik::DiscardButton, QMessageBox::Discard},
    {Tovik::HelpButton, QMessageBox::Help},         {Tovik::IgnoreButton, QMessageBox::Ignore},
    {Tovik::ResetButton, QMessageBox::Reset},       {Tovik::RestoreButton, QMessageBox::RestoreDefaults},
    {Tovik::RetryButton, QMessageBox::Retry},
};

Tovik::StandardButton showModalBox(const MessagePromptRequest& request)
{
    QMessageBox::StandardButtons toolkitButtons;
    QMessageBox::StandardButton toolkitDefault = QMessageBox::NoButton;
    for (const auto& pair : buttonPairs) {
        if (request.buttons.testFlag(pair.first))
            toolkitButtons |= pair.second;
        if (request.defaultButton == pair.first)
            toolkitDefault = pair.second;
    }
    QMessageBox box(iconOf(request.level), request.title, QString(), toolkitButtons, request.parent);
    // The format before the text: the text is parsed in the format it meets.
    box.setTextFormat(request.textFormat);
    box.setText(request.text);
    // Without a requested default the choice stays with the toolkit.
    if (toolkitDefault != QMessageBox::NoButton)
        box.setDefaultButton(toolkitDefault);
    // For a Yes and No request, a click on No makes exec() return QMessageBox::No, which the table
    // turns back into NoButton.
    const int chosen = box.exec();
    for (const auto& pair : buttonPairs) {
        if (chosen == pair.second)
            return pair.first;
    }
    return Tovik::NoneButton;
}

// A notice given before any window is up (a start-up that reads what it
// imports) would stay behind the window that comes next: it goes over to
// the first window shown, on top of it.
class NoticeAdopter : public QObject {
public:
    // The box owns its adopter: if it is closed before any window appears, the filter is destroyed
    // with it and box_ never dangles.
    explicit NoticeAdopter(QMessageBox* box)
        : QObject(box)
        , box_(box)
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // Only a plain top-level window adopts the box; dialogs, popups and tool tips have other
        // window types, and child widgets are not windows.
        if (window->windowType() != Qt::Window || window == box_)
            return false;
        qApp->removeEventFilter(this);
        // Read before setParent(), which hides the widget. The window flags are handed over again
        // because a changed parent would otherwise turn the box into an embedded child.
        const bool shown = box_->isVisible();
        box_->setParent(window, box_->windowFlags());
        if (shown) {
            box_->show();
            box_->raise();
            box_->activateWindow();
        }
        // Deferred, since this object's own eventFilter() is still running.
        deleteLater();
        return false;
    }

private:
    QMessageBox* box_;
};

} // namespace

Tovik::StandardButton MessagePrompt::show(const MessagePromptRequest& request)
{
    const Handler& handler = installedMessageHandler();
    return handler ? handler(request) : showModalBox(request);
}

void MessagePrompt::warning(QWidget* parent, const QString& title, const QString& text)
{
    MessagePromptRequest request;
    request.parent = parent;
    request.level = Tovik::WarningMessage;
    request.title = title.isEmpty() ? QCoreApplication::applicationName() : title;
    request.text = text;
    request.textFormat = Qt::PlainText;
    show(request);
}

void MessagePrompt::notify(QWidget* parent, const QString& title, const QString& text)
{
    MessagePromptRequest request;
    request.parent = parent;
    request.level = Tovik::WarningMessage;
    request.title = title.isEmpty() ? QCoreApplication::applicationName() : title;
    request.text = text;
    request.textFormat = Qt::PlainText;
    if (const Handler& handler = installedMessageHandler()) {
        handler(request);
        return;
    }
    if (!parent)
        parent = QApplication::activeWindow();
    auto* box = new QMessageBox(QMessageBox::Warning, request.title, QString(), QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    // Nobody keeps a pointer to the box, so closing it must free it.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    if (!parent)
        new NoticeAdopter(box);
    box->show();
}

void MessagePrompt::setHandler(Handler handler)
{
    installedMessageHandler() = std::move(handler);
}
