#include "dialogs/session/SessionGroupDialog.h"

#include "app/WidgetUtils.h"
#include "panes/PaneServices.h"
#include "session/CTerminalConfig.h"
#include "session/SessionConnector.h"
#include "session/SuperSession.h"
#include "widgets/ComboBox.h"

#include <QDialogButtonBox>
#include <QFormLayout>

SessionGroupDialog::SessionGroupDialog(QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Session Group"));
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
    groupBox_->setFocus();

    auto* layout = new QFormLayout(this);
    layout->addRow(tr("&Group:"), groupBox_);
    layout->addRow(buttonBox_);
    setMinimumSizeByScreen(this, 0.3, 0.1);
}

void SessionGroupDialog::connectSignals()
{
    connect(buttonBox_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString SessionGroupDialog::group() const { return groupBox_->currentText(); }

void SessionGroupDialog::setGroup(const QString& group) { groupBox_->setCurrentText(group); }

void installSessionGroupDialog()
{
    PaneServices::Services services = PaneServices::services();
    services.sessionGroup = [](QWidget* parent, const QString& path,
                               std::function<void(bool accepted, const QString& path)> finished) {
        auto* dialog = new SessionGroupDialog(parent);
        dialog->setGroup(path);
        QObject::connect(dialog, &QDialog::finished, dialog, [dialog, finished = std::move(finished)](int result) {
            finished(result == QDialog::Accepted, dialog->group());
        });
        dialog->open();
    };
    PaneServices::install(services);
}
