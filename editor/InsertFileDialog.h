#pragma once

#include <QDialog>
#include <QString>

class PathEdit;
class QButtonGroup;

// Asks for a file to insert into the current document and where: at the
// caret, at the start or at the end. The editor window runs it modally.
class InsertFileDialog : public QDialog {
    Q_OBJECT

public:
    enum Position { AtCaret = 0, AtStart = 1, AtEnd = 2 };

    explicit InsertFileDialog(QWidget* parent = nullptr);

    // The file field's text and the chosen position once accepted.
    QString path() const { return path_; }
    int position() const { return position_; }
    PathEdit* fileEdit() const { return fileEdit_; }
    QButtonGroup* positions() const { return positions_; }

    void accept() override;

private:
    QString path_;
    int position_ = AtCaret;
    PathEdit* fileEdit_ = nullptr;
    QButtonGroup* positions_ = nullptr;
};
