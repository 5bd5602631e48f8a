#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

// Shows a multi-line paste before it goes to a terminal: the user may edit it,
// expand its tabs and choose whether its line ends become CR, then paste it
// (result 1), have it sent line by line (result 2) or drop it (0). It only
// collects choices: the terminal that opened it sends the text, in the same
// safe form as any paste. Deletes itself when closed.
class PasteDialog : public QDialog {
    Q_OBJECT

public:
    enum Result { Cancelled = 0, Paste = 1, SendLineByLine = 2 };

    PasteDialog(const QString& text, QWidget* parent);

    // The editor's text, tabs expanded when asked for.
    QString text() const;
    bool convertLineEnds() const;
    void hideSendLineByLine();

    QPlainTextEdit* editor() const { return editor_; }
    QLabel* infoLabel() const { return label_; }
    QCheckBox* convertTabsBox() const { return convertTabs_; }
    QCheckBox* convertLineEndsBox() const { return convertLineEnds_; }
    QSpinBox* tabWidthBox() const { return tabWidth_; }
    QPushButton* sendLineByLineButton() const { return sendLineByLine_; }
    QDialogButtonBox* buttons() const { return buttons_; }

private:
    void createWidgets();
    void connectSignals();
    void scheduleTextInfo();
    void updateTextInfo();
    void setTabWidth(int width);

    QString text_;
    QCheckBox* convertLineEnds_ = nullptr;
    QCheckBox* convertTabs_ = nullptr;
    QSpinBox* tabWidth_ = nullptr;
    QPushButton* sendLineByLine_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
    QLabel* label_ = nullptr;
    QPlainTextEdit* editor_ = nullptr;
    QTimer* infoTimer_ = nullptr;
    bool lineByLineChosen_ = false;
};

// Lines of a text: one more than its line breaks, a CR LF pair counting once.
int countTextLines(const QString& text);

// Makes the terminals ask with this dialog before a multi-line paste.
void installPasteDialog();
