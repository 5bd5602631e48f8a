/*
 * Finds where a sequence too long to keep ends, so that its bytes can be dropped. begin picks a
 * kind from the introducer, and skip tests later bytes by that kind; kind_ alone carries over
 * between calls, so input may be cut at any byte.
 */
#include "terminal/emulator/OverlongSequence.h"

void OverlongSequence::begin(const unsigned char* head, int64_t length)
{
    kind_ = EscapeSequence;
    if (length < 1)
        return;
    unsigned char introducer = head[0];
    // The 7-bit form is folded into its C1 code: ESC ] gives 0x5D + 0x40 = 0x9D, the OSC case.
    if (introducer == 0x1B && length >= 2 && head[1] >= 0x40 && head[1] <= 0x5F)
        introducer = uint8_t(head[1] + 0x40);
    else if (introducer < 0x80)
        return;
    switch (introducer) {
    case 0x9D:
        kind_ = OperatingSystemCommand;
        break;
    case 0x90:
    case 0x98:
    case 0x9E:
    case 0x9F:
        kind_ = ControlString;
        break;
    case 0x9B:
        kind_ = ControlSequence;
        break;
    default:
        break;
    }
}

int64_t OverlongSequence::skip(const unsigned char* data, int64_t n)
{
    for (int64_t i = 0; i < n; ++i) {
        const unsigned char b = data[i];
        if (b == 0x18 || b == 0x1A) {
            kind_ = None;
            return i + 1;
        }
        if (b == 0x1B) {
            // ST or the next sequence: either is matched as it stands.
            kind_ = None;
            return i;
        }
        switch (kind_) {
        case OperatingSystemCommand:
            if (b == 0x07) {
                kind_ = None;
                return i + 1;
            }
            break;
        case ControlString:
            break;
        case ControlSequence:
        case EscapeSequence:
            // kind_ stays set and the control is not counted, so the caller must step over it
            // before calling again.
            if (b < 0x20 || b == 0x7F)
                return i;
            if (b >= (kind_ == ControlSequence ? 0x40 : 0x30) && b <= 0x7E) {
                kind_ = None;
                return i + 1;
            }
            break;
        case None:
            return i;
        }
    }
    return n;
}
