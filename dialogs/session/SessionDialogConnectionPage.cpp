// The shared "Connection" page: the TCP options the transports read.
#include "dialogs/session/SessionDialog.h"

#include "dialogs/CategoryPage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QSpinBox>

#include <limits>

// Builds the page on the first call and returns the cached connectionPage on later ones, so the
// controls and their signal connections are made once. The controls come from createSpinBox and
// createCheckBox, which already load and store the session value. bindWidget then registers each
// control under the same key, and the last step chains the tab order.
CategoryPage* SessionDialog::createConnectionPage()
{
    if (connectionPage)
        return connectionPage;
    connectionPage = new CategoryPage(this);
    const int most = std::numeric_limits<int>::max();

    auto* title = new QLabel(tr("TCP connection options:"), connectionPage);
    auto* keepAliveLabel = new QLabel(tr("&Sends null packet to keep session alive:"), connectionPage);
    auto* timeoutLabel = new QLabel(tr("&Maximum connection timeout:"), connectionPage);
    QSpinBox* keepAlive = createSpinBox("session.keepAlive", 0, most);
    QSpinBox* timeout = createSpinBox("session.connectionTimeout", 0, most);
    QCheckBox* lowDelay = createCheckBox(tr("&Disable Nagle's algorithm (TCP_NODELAY option)"), "session.tcpLowDelay");
    QCheckBox* tcpKeepAlive =
        createCheckBox(tr("&Enable TCP keepalives (SO_KEEPALIVE option)"), "session.tcpKeepAlive");

    const QString suffix = QLatin1Char(' ') + tr("seconds");
    keepAlive->setSuffix(suffix);
    timeout->setSuffix(suffix);
    // The special text replaces the number at the spin box's minimum, which is 0 here, so 0 reads
    // "off" instead of "0 seconds". Raising the minimum would move the text to another value.
    keepAlive->setSpecialValueText(tr("off"));
    timeout->setSpecialValueText(tr("automatic"));
    keepAliveLabel->setBuddy(keepAlive);
    timeoutLabel->setBuddy(timeout);

    auto* form = new QFormLayout(connectionPage);
    for (QWidget* row : {static_cast<QWidget*>(title), static_cast<QWidget*>(lowDelay),
                         static_cast<QWidget*>(tcpKeepAlive), static_cast<QWidget*>(keepAliveLabel),
                         static_cast<QWidget*>(keepAlive), static_cast<QWidget*>(timeoutLabel),
                         static_cast<QWidget*>(timeout)})
        form->addRow(row);

    bindWidget(keepAlive, QStringLiteral("session.keepAlive"));
    bindWidget(timeout, QStringLiteral("session.connectionTimeout"));
    bindWidget(lowDelay, QStringLiteral("session.tcpLowDelay"));
    bindWidget(tcpKeepAlive, QStringLiteral("session.tcpKeepAlive"));

    connectionPage->setInitialFocusWidget(lowDelay);
    // The spin boxes were created before the check boxes, so without this chain Tab would not
    // follow the rows from top to bottom.
    QWidget::setTabOrder(lowDelay, tcpKeepAlive);
    QWidget::setTabOrder(tcpKeepAlive, keepAlive);
    QWidget::setTabOrder(keepAlive, timeout);
    return connectionPage;
}
