#pragma once

#include <QAbstractNativeEventFilter>

#include <cstdint>
#include <memory>

class QKeyEvent;
struct xcb_connection_t;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;

// Gives a key event from the X server the text and key that its own modifier
// state makes. The xcb platform reads a key's text from a keyboard state of
// its own, which follows the server's state notices; those are not user
// input, so an event loop turned without user input takes them in ahead of
// keys still queued. Shift+\ then arrives with Shift in its modifiers (read
// from the event) but "\" as its text, and "|" would be typed as "\". The
// text is looked up again from the event's key code and state, as the server
// saw them. Does nothing off the xcb platform. Owned by the application
// object, which hands it every key event first; GUI thread only.
class X11KeyText : public QAbstractNativeEventFilter {
public:
    X11KeyText();
    ~X11KeyText() override;

    // Rewrites the text and key of an event whose text is not the one its own
    // state types; true when it did. Events without a key code (made by the
    // program or a test) and keys whose state types no text stay as they are.
    bool mend(QKeyEvent* event);

    // Drops the keymap when the server announces another.
    bool nativeEventFilter(const QByteArray& eventType, void* message, long* result) override;

private:
    // A state of the current keymap, set to each event's modifiers in turn;
    // made once per keymap, not once per event.
    xkb_state* state();
    void dropKeymap();

    xcb_connection_t* connection_ = nullptr;
    uint8_t xkbEventBase_ = 0;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context_;
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap_;
    std::unique_ptr<xkb_state, void (*)(xkb_state*)> state_;
};
