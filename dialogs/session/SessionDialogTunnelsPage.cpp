// The "Tunnels" page of SSH sessions: the port forwardings of "ssh.tunnels",
// one table row per record, edited one at a time in ForwardingDialog.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"
#include "dialogs/session/ForwardingDialog.h"
#include "dialogs/session/RecordTable.h"
#include "dialogs/session/TunnelRecords.h"
#include "session/SessionFields.h"

#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

// Each call builds a new page and points tunnelsTable at its table. The methods below work on that
// member, so they need this page to exist first.
CategoryPage* SessionDialog::createTunnelsPage()
{
    auto* page = new CategoryPage(this);
    auto* label = new QLabel(tr("&Port forwarding:"), page);
    // The column order of type, source port and destination is shared by loadTunnels, saveTunnels,
    // applyForwardingDialog and modifyForwarding; a change here has to be made in all of them.
    tunnelsTable = new QTableWidget(0, 3, page);
    tunnelsTable->setHorizontalHeaderLabels({tr("Type"), tr("Source Port"), tr("Destination")});
    RecordTable::setUp(tunnelsTable);
    label->setBuddy(tunnelsTable);
    const RecordTable::Buttons buttons = RecordTable::makeButtons(tunnelsTable, page);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(label);
    layout->addWidget(tunnelsTable);
    layout->addLayout(buttons.row);

    // Row -1 stands for a forwarding that has no row yet; applyForwardingDialog then appends one.
    connect(buttons.add, &QPushButton::clicked, this, [this] { openForwardingDialog(new ForwardingDialog(this), -1); });
    connect(buttons.modify, &QPushButton::clicked, this, &SessionDialog::modifyForwarding);
    connect(buttons.remove, &QPushButton::clicked, this, &SessionDialog::removeForwarding);
    loadTunnels();
    return page;
}

// Rows are appended without clearing the table first, so this fits a fresh, empty table only; a
// second call would show each record twice.
void SessionDialog::loadTunnels()
{
    const TunnelRecords::Parsed parsed = TunnelRecords::parse(SessionFields::text(session, "ssh.tunnels"));
    // These records get no row. They are held here so that saveTunnels can hand them back to
    // format when it rewrites the whole value.
    keptTunnelRecords = parsed.kept;
    for (const TunnelRecords::Record& record : parsed.records) {
        const int row = tunnelsTable->rowCount();
        tunnelsTable->insertRow(row);
        tunnelsTable->setItem(row, 0, new QTableWidgetItem(record.type));
        tunnelsTable->setItem(row, 1, new QTableWidgetItem(record.listenPort));
        tunnelsTable->setItem(row, 2, new QTableWidgetItem(record.destination));
    }
    tunnelsTable->resizeRowsToContents();
}

// Rebuilds the complete "ssh.tunnels" value from the table and the kept records, so the table must
// already show the change when this is called.
void SessionDialog::saveTunnels()
{
    QList<TunnelRecords::Record> records;
    for (int row = 0; row < tunnelsTable->rowCount(); ++row)
        records.append({RecordTable::cellText(tunnelsTable, row, 0), RecordTable::cellText(tunnelsTable, row, 1),
                        RecordTable::cellText(tunnelsTable, row, 2)});
    const QString text = TunnelRecords::format(records, keptTunnelRecords);
    // With nothing left to store the key is removed, not set to an empty string.
    if (text.isEmpty())
        removeSessionValue("ssh.tunnels");
    else
        setSessionValue("ssh.tunnels", Json::Value(text.toStdString()));
}

// Returns at once, because open() does not wait for the user. The row is captured now and used
// when the dialog finishes; a cancelled dialog changes neither the table nor the session.
void SessionDialog::openForwardingDialog(ForwardingDialog* dialog, int row)
{
    connect(dialog, &QDialog::finished, this, [this, dialog, row](int result) {
        if (result == QDialog::Accepted)
            applyForwardingDialog(dialog, row);
    });
    dialog->open();
}

void SessionDialog::applyForwardingDialog(ForwardingDialog* dialog, int row)
{
    // The table may have lost that row while the dialog was open.
    if (row >= tunnelsTable->rowCount())
        return;
    // A negative row passes the check above and becomes the index just past the end: with two
    // rows, -1 turns into row 2, which is then inserted.
    if (row < 0) {
        row = tunnelsTable->rowCount();
        tunnelsTable->insertRow(row);
    }
    RecordTable::setCell(tunnelsTable, row, 0, dialog->type(true));
    RecordTable::setCell(tunnelsTable, row, 1, dialog->listenPort());
    RecordTable::setCell(tunnelsTable, row, 2, dialog->destination());
    tunnelsTable->resizeRowToContents(row);
    // Each accepted edit goes into the working copy straight away, so the table and the session
    // stay in step.
    saveTunnels();
}

void SessionDialog::modifyForwarding()
{
    // The current row is -1 when no row is current, and Modify then does nothing. Passing that on
    // would make openForwardingDialog treat the edit as an addition.
    const int row = tunnelsTable->currentRow();
    if (row < 0)
        return;
    auto* dialog = new ForwardingDialog(this);
    dialog->setType(RecordTable::cellText(tunnelsTable, row, 0));
    dialog->setListenPort(RecordTable::cellText(tunnelsTable, row, 1));
    dialog->setDestination(RecordTable::cellText(tunnelsTable, row, 2));
    openForwardingDialog(dialog, row);
}

void SessionDialog::removeForwarding()
{
    const int row = tunnelsTable->currentRow();
    if (row < 0)
        return;
    // The row has to go before saving, since saveTunnels reads whatever the table holds. Removing
    // the last row drops the key as well, if format then returns an empty text.
    tunnelsTable->removeRow(row);
    saveTunnels();
}
