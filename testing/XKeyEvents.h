#pragma once

#include <QKeyEvent>
#include <QString>

#include <cstdint>
#include <memory>

namespace TestSupport {

// The X core state's Shift bit, as a key event carries it in nativeModifiers().
constexpr uint32_t kXShiftMask = 1;

// A key event as the xcb platform makes it from the server's key code of the
// key that types the keysym (its name, as "backslash") without modifiers in
// the first group, with the X core state given: the key, modifiers and text
// are the caller's, so a test can give the ones a lagging keyboard state
// makes. Null off X or when no key of the server's map types the keysym.
std::unique_ptr<QKeyEvent> xKeyEvent(const char* keysym, uint32_t state, int key, Qt::KeyboardModifiers modifiers,
    const QString& text);

} // namespace TestSupport
