#pragma once

#include "app/Tovik.h"
#include "widgets/LineEdit.h"

class QToolButton;

// A field for secrets and user names. Its echo follows a Tovik::EchoMode fixed
// at construction; EchoNone and EchoRandom carry a show/hide toggle, and
// EchoRandom draws a mask of random length so the secret's length stays hidden.
class SafeEdit : public LineEdit {
    Q_OBJECT

public:
    explicit SafeEdit(QWidget* parent = nullptr, Tovik::EchoMode mode = Tovik::EchoNone);

    Tovik::EchoMode safeEchoMode() const { return mode_; }
    QToolButton* toggleButton() const { return toggle_; }
    // The characters drawn in place of the text in EchoRandom mode.
    QString mask() const { return mask_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onToggled(bool on);
    void updateMask(const QString& text);
    QChar stylePasswordCharacter() const;

    Tovik::EchoMode mode_;
    QToolButton* toggle_ = nullptr;
    int lastLength_ = 0;
    QChar passwordChar_;
    QString mask_;
};
