#pragma once

#include "app/Tovik.h"
#include "widgets/LineEdit.h"

#include <functional>

class QToolButton;

// A field for secrets and user names. Its echo follows a Tovik::EchoMode fixed
// at construction; EchoNone and EchoRandom carry a show/hide toggle, and
// EchoRandom draws a mask of random length so the secret's length stays hidden.
// A field with the toggle never puts its text on the X selection or the
// clipboard, shown or hidden.
class SafeEdit : public LineEdit {
    Q_OBJECT

public:
    explicit SafeEdit(QWidget* parent = nullptr, Tovik::EchoMode mode = Tovik::EchoNone);

    Tovik::EchoMode safeEchoMode() const { return mode_; }
    QToolButton* toggleButton() const { return toggle_; }
    // The characters drawn in place of the text in EchoRandom mode.
    QString mask() const { return mask_; }
    // Asked before the text is shown; false keeps it hidden. For a field that
    // holds a stored secret rather than what the person typed. Empty: no check.
    void setRevealCheck(std::function<bool()> check) { revealCheck_ = std::move(check); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void onToggled(bool on);
    void dropShownSelection();
    void updateMask(const QString& text);
    QChar stylePasswordCharacter() const;

    Tovik::EchoMode mode_;
    QToolButton* toggle_ = nullptr;
    int lastLength_ = 0;
    QChar passwordChar_;
    QString mask_;
    std::function<bool()> revealCheck_;
};
