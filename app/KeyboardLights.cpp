/*
 * Keeps the locks' states in one integer with each Tovik::Led value as its own mask, so those
 * values must be distinct bits.
 */
#include "app/KeyboardLights.h"

#include "app/Tovik.h"

int KeyboardLights::bitOf(int led)
{
    switch (led) {
    case Tovik::NumLock:
    case Tovik::Captial:
    case Tovik::Scroll:
        return led;
    default:
        return 0;
    }
}

bool KeyboardLights::state(int led) const
{
    return (states_ & bitOf(led)) != 0;
}

bool KeyboardLights::setState(int led, bool on)
{
    const int bit = bitOf(led);
    if (bit == 0 || state(led) == on)
        return false;
    states_ ^= bit;
    return true;
}
