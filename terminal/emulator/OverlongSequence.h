#pragma once

#include <cstdint>

// A control sequence longer than the parser keeps: its bytes are dropped up
// to the byte that ends it, as a terminal drops a sequence it has no room
// for, instead of being shown as text. What ends it follows from how it
// began (ECMA-48): a control string at BEL (OSC only), at ESC (ST, or the
// start of the next sequence) or at CAN or SUB; a control sequence at its
// final byte, ESC, CAN or SUB. The C0 controls inside a control sequence are
// still carried out. Owned by one commander and used in its thread only.
class OverlongSequence {
public:
    // Starts dropping the sequence whose first bytes (its introducer, 7-bit
    // or C1) are at head.
    void begin(const unsigned char* head, int64_t length);
    bool active() const { return kind_ != None; }

    // How many of the bytes at data, up to n, still belong to the sequence;
    // the sequence ends within them unless it is still active afterwards.
    // While active, the byte after those (when there is one) is a control
    // to carry out before dropping goes on.
    int64_t skip(const unsigned char* data, int64_t n);

private:
    enum Kind { None, OperatingSystemCommand, ControlString, ControlSequence, EscapeSequence };
    Kind kind_ = None;
};
