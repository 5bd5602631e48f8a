#include "app/X11KeyText.h"

#include <QKeyEvent>
#include <QX11Info>

#include <xcb/xcb.h>
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace {

// The core state of a key event: the eight real modifiers in its low bits,
// which a keymap read from the server numbers the same way, and the group in
// bits 13 and 14.
constexpr uint32_t kRealModifiers = 0xff;

// The XKB events that bring another keymap, by their kind in the second byte
// (xcb's header for the extension does not compile as C++).
constexpr uint8_t kXkbNewKeyboardNotify = 0;
constexpr uint8_t kXkbMapNotify = 1;

xkb_layout_index_t groupOf(uint32_t state)
{
    return (state >> 13) & 3;
}

bool isLatin1Printable(xkb_keysym_t sym)
{
    return (sym >= 0x20 && sym <= 0x7e) || (sym >= 0xa0 && sym <= 0xff);
}

} // namespace

X11KeyText::X11KeyText()
    : context_(nullptr, xkb_context_unref)
    , keymap_(nullptr, xkb_keymap_unref)
    , state_(nullptr, xkb_state_unref)
{
    if (!QX11Info::isPlatformX11())
        return;
    xcb_connection_t* connection = QX11Info::connection();
    uint8_t eventBase = 0;
    if (!connection
        || !xkb_x11_setup_xkb_extension(connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &eventBase, nullptr))
        return;
    context_.reset(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context_)
        return;
    connection_ = connection;
    xkbEventBase_ = eventBase;
}

X11KeyText::~X11KeyText() = default;

xkb_state* X11KeyText::state()
{
    if (!keymap_) {
        const int32_t device = xkb_x11_get_core_keyboard_device_id(connection_);
        if (device >= 0)
            keymap_.reset(
                xkb_x11_keymap_new_from_device(context_.get(), connection_, device, XKB_KEYMAP_COMPILE_NO_FLAGS));
    }
    if (keymap_ && !state_)
        state_.reset(xkb_state_new(keymap_.get()));
    return state_.get();
}

bool X11KeyText::mend(QKeyEvent* event)
{
    const uint32_t code = event->nativeScanCode();
    if (!connection_ || code == 0)
        return false;
    xkb_state* state = this->state();
    if (!state)
        return false;
    const uint32_t eventState = event->nativeModifiers();
    xkb_state_update_mask(state, eventState & kRealModifiers, 0, 0, 0, 0, groupOf(eventState));
    char utf8[64];
    const int size = xkb_state_key_get_utf8(state, code, utf8, sizeof utf8);
    if (size <= 0 || size >= int(sizeof utf8))
        return false;
    const QString text = QString::fromUtf8(utf8, size);
    if (text == event->text())
        return false;
    const xkb_keysym_t sym = xkb_state_key_get_one_sym(state, code);
    // The platform names a Latin-1 key by its upper-case character; any other
    // key keeps the name it was given, which no Shift changes.
    const int key = isLatin1Printable(sym) ? int(xkb_keysym_to_upper(sym)) : event->key();
    QKeyEvent mended(event->type(), key, event->modifiers(), code, sym, eventState, text, event->isAutoRepeat(),
        ushort(event->count()));
    mended.setTimestamp(event->timestamp());
    // The original's type, acceptance and spontaneity stay: the event is
    // rewritten where it stands, so every filter and widget after this point
    // sees the same one.
    static_cast<QEvent&>(mended) = *event;
    *event = mended;
    return true;
}

void X11KeyText::dropKeymap()
{
    state_.reset();
    keymap_.reset();
}

bool X11KeyText::nativeEventFilter(const QByteArray& eventType, void* message, long*)
{
    if (!connection_ || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_MAPPING_NOTIFY) {
        dropKeymap();
    } else if (type == xkbEventBase_) {
        const uint8_t xkbType = event->pad0;
        if (xkbType == kXkbNewKeyboardNotify || xkbType == kXkbMapNotify)
            dropKeymap();
    }
    return false;
}
