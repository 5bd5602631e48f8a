#pragma once

// The lock keys' states as the script interface reads and switches them. This
// platform gives a program no portable way to read or toggle the lock keys of
// the keyboard, so the program keeps a state of its own per lock: it starts off
// and only scripts change it.
class KeyboardLights {
public:
    // Tovik::Led values; any other value reads as off.
    bool state(int led) const;
    // Toggles the lock when its state differs from on; true when it toggled.
    // A value that names no lock does nothing.
    bool setState(int led, bool on);

private:
    static int bitOf(int led);

    int states_ = 0;
};
