/*
 * Builds a synthetic key press whose native key code comes from the X server's live keymap. The
 * keysym name is turned into a keysym, the core keyboard's map is scanned for a key that types it,
 * and the code found goes into the event. Zero stands for failure throughout and becomes a null
 * event.
 */
#include "testing/XKeyEvents.h"

#include <QX11Info>

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

namespace TestSupport {

namespace {

uint32_t xKeycodeOf(xkb_keysym_t wanted)
{
    xcb_connection_t* connection = QX11Info::isPlatformX11() ? QX11Info::connection() : nullptr;
    if (!connection)
        return 0;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context(xkb_context_new(XKB_CONTEXT_NO_FLAGS),
        xkb_context_unref);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    if (!context || device < 0)
        return 0;
    std::unique_ptr<xkb_keymap, void (*)(xkb_keymap*)> keymap(
        xkb_x11_keymap_new_from_device(context.get(), connection, device, XKB_KEYMAP_COMPILE_NO_FLAGS),
        xkb_keymap_unref);
    if (!keymap)
        return 0;
    // Layout 0 and level 0 are the first group without modifiers, so a keysym typed only with
    // Shift is not found. The lowest matching code wins, and a key giving several keysyms at that
    // level is passed over.
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap.get()); code <= xkb_keymap_max_keycode(keymap.get());
         ++code) {
        const xkb_keysym_t* syms = nullptr;
        if (xkb_keymap_key_get_syms_by_level(keymap.get(), code, 0, 0, &syms) == 1 && syms[0] == wanted)
            return code;
    }
    return 0;
}

} // namespace

std::unique_ptr<QKeyEvent> xKeyEvent(const char* keysym, uint32_t state, int key, Qt::KeyboardModifiers modifiers,
    const QString& text)
{
    const xkb_keysym_t sym = xkb_keysym_from_name(keysym, XKB_KEYSYM_NO_FLAGS);
    const uint32_t code = sym == XKB_KEY_NoSymbol ? 0 : xKeycodeOf(sym);
    if (code == 0)
        return nullptr;
    return std::make_unique<QKeyEvent>(QEvent::KeyPress, key, modifiers, code, sym, state, text);
}

} // namespace TestSupport
