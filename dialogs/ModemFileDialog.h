#pragma once

#include "app/Tovik.h"
#include "widgets/FileDialog.h"

#include <QStringList>

class QCheckBox;
class QComboBox;
class QLineEdit;

// The file dialog of an X-, Y- or Z-modem transfer in a terminal: the files to
// send, or the folder (X-modem: the file) to receive into, with the options of
// that protocol and direction below the file list, turned into the option list
// of the modem transfer. Deletes itself when closed.
class ModemFileDialog : public FileDialog {
    Q_OBJECT

public:
    ModemFileDialog(Tovik::ModemType protocol, Tovik::TransmitType direction, QWidget* parent);

    QStringList arguments() const;
    bool useAsDefault() const;
    bool openFolder() const;

    QComboBox* existsPolicy() const { return existsPolicy_; }
    QCheckBox* trimBox() const { return trim_; }
    QLineEdit* paddingField() const { return padding_; }

private:
    void createWidgets();

    Tovik::ModemType protocol_;
    Tovik::TransmitType direction_;
    QComboBox* existsPolicy_ = nullptr;
    QCheckBox* default_ = nullptr;
    QCheckBox* openFolder_ = nullptr;
    QCheckBox* trim_ = nullptr;
    QLineEdit* padding_ = nullptr;
};

// Makes the terminals choose modem transfer files with this dialog.
void installModemFileDialog();
