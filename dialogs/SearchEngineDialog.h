#pragma once

#include <QDialog>

class IconSelector;
class LineEdit;
class QDialogButtonBox;
class QLineEdit;
class QPushButton;

// Edits one web search engine: its name, its query address (with {q} where
// the query goes) and its icon. The caller fills it through the setters,
// opens it and reads it back when it is accepted; it stores nothing itself.
// Deletes itself when closed.
class SearchEngineDialog : public QDialog {
    Q_OBJECT

public:
    explicit SearchEngineDialog(QWidget* parent);

    QString text() const;
    void setText(const QString& text);
    QString url() const;
    void setUrl(const QString& url);
    QString iconFile() const;
    void setIconFile(const QString& iconFile);
    // Both the name and the address hold more than blanks.
    bool isValid() const;
    // Only a valid engine with a web address is accepted; otherwise the dialog
    // stays open, and an address of another kind is refused with a message.
    void accept() override;

    LineEdit* textEdit() const { return textEdit_; }
    QLineEdit* urlEdit() const { return urlEdit_; }
    IconSelector* iconSelector() const { return iconSelector_; }
    QPushButton* okButton() const { return okButton_; }

private:
    void createWidgets();
    void connectSignals();
    void updateOkButton();

    QDialogButtonBox* buttonBox_ = nullptr;
    QPushButton* okButton_ = nullptr;
    LineEdit* textEdit_ = nullptr;
    QLineEdit* urlEdit_ = nullptr;
    IconSelector* iconSelector_ = nullptr;
};
