#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Edits one port forwarding of a session: its type, the port it listens on,
// where it leads and whether it accepts local connections only. Opened
// window-modal over the session dialog; deletes itself when closed.
//
// A forwarding starts local-only; the moment that is unticked the dialog says
// that the port is open to the network, since anyone who reaches it reaches
// the destination (or, for a dynamic forwarding, anywhere) through the server.
class ForwardingDialog : public QDialog {
    Q_OBJECT

public:
    explicit ForwardingDialog(QWidget* parent);

    void accept() override;

    // The type word ("Local", "Dynamic", "Remote"), followed by "(localhost)"
    // when asked for and the forwarding is local-only.
    QString type(bool withLocalMark) const;
    void setType(const QString& type);
    QString listenPort() const;
    void setListenPort(const QString& port);
    // "host:port" ("[host]:port" for an IPv6 host); the word "Any" for a
    // dynamic forwarding.
    QString destination() const;
    void setDestination(const QString& destination);

    QComboBox* typeCombo() const { return typeCombo_; }
    QSpinBox* listenPortBox() const { return listenPort_; }
    QLineEdit* hostEdit() const { return host_; }
    QSpinBox* destinationPortBox() const { return destinationPort_; }
    QCheckBox* localOnlyCheck() const { return localOnly_; }
    QPushButton* okButton() const { return okButton_; }
    // Shown while the forwarding accepts connections from the network.
    QLabel* networkWarning() const { return networkWarning_; }

private:
    void createWidgets();
    void connectSignals();
    void onTypeChanged(int index);
    void updateNetworkWarning();
    void updateWarningText();
    void growToFit();
    QString currentTypeWord() const;

    QDialogButtonBox* buttonBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    QCheckBox* localOnly_ = nullptr;
    QLineEdit* host_ = nullptr;
    QSpinBox* destinationPort_ = nullptr;
    QSpinBox* listenPort_ = nullptr;
    QComboBox* typeCombo_ = nullptr;
    QLabel* networkWarning_ = nullptr;
};
