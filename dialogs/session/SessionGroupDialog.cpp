/*
 * Asks for a session group path and reports the outcome through a callback. The same path check
 * drives the OK button on every text change and guards accept(), so an invalid path cannot be
 * accepted by either way. The installer puts a function into the pane services that creates the
 * dialog, fills in the old path and opens it without waiting. The answer is read when the dialog
 * finishes, before it deletes itself.
 */
#include "dialogs/session/SessionGroupDialog.h"

#include "app/WidgetUtils.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "widgets/ComboBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QPushButton>

#include <algorithm>

namespace {

// A path with an empty or blank segment would name a group without a name,
// and renaming to it would glue the subgroups onto nothing (">srv-db").
bool sessionGroupPathValid(const QString& path)
{
    // Splitting keeps empty parts: "Servers>>db" gives "Servers", "" and "db" and is refused. An
    // empty path gives one empty segment and is refused too.
    const QStringList segments = path.split(QLatin1Char('>'));
    return std::none_of(segments.begin(), segments.end(),
                        [](const QString& segment) { return segment.trimmed().isEmpty(); });
}

} // namespace

SessionGroupDialog::SessionGroupDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Session Group"));
    // The dialog has to be created with new, and its text read no later than in a handler of
    // finished.
    setAttribute(Qt::WA_DeleteOnClose);
    createWidgets();
    connectSignals();
}

void SessionGroupDialog::createWidgets()
{
    buttonBox_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    groupBox_ = new ComboBox(this);
    if (CTerminalConfig* store = SessionConnector::sessionStore())
        groupBox_->addItems(store->sessionGroups());
    groupBox_->setEditable(true);
    // Set by hand, because the text signal is connected only after this method has run.
    buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(sessionGroupPathValid(groupBox_->currentText()));
    groupBox_->setFocus();

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("&Group:"), groupBox_);
    layout->addRow(buttonBox_);
    setMinimumSizeByScreen(this, 0.3, 0.1);
}

void SessionGroupDialog::connectSignals()
{
    connect(groupBox_, &QComboBox::currentTextChanged, this, [this](const QString& text) {
        buttonBox_->button(QDialogButtonBox::Ok)->setEnabled(sessionGroupPathValid(text));
    });
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &SessionGroupDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SessionGroupDialog::accept()
{
    if (sessionGroupPathValid(group()))
        QDialog::accept();
}

QString SessionGroupDialog::group() const { return groupBox_->currentText(); }

void SessionGroupDialog::setGroup(const QString& group) { groupBox_->setCurrentText(group); }

void installSessionGroupDialog()
{
    // The current set is fetched, one entry replaced and the whole installed again, which keeps
    // the other services.
    PaneServices::Services services = PaneServices::services();
    services.sessionGroup = [](QWidget* parent, const QString& path,
                               std::function<void(bool accepted, const QString& path)> finished) {
        auto* dialog = new SessionGroupDialog(parent);
        dialog->setGroup(path);
        // The callback also runs on cancel, with false and the text as it stands. It is called
        // without a test, so it must not be empty.
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
            finished(result == QDialog::Accepted, dialog->group());
        });
        dialog->open();
    };
    PaneServices::install(services);
}
