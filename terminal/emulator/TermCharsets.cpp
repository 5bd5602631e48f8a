// Character sets: designation into G0-G3, invocation into GL and GR, single
// shifts, the user-preferred supplemental set and the mapping of a byte.
#include "terminal/emulator/Term.h"

#include "app/Tovik.h"
#include "terminal/emulator/CharacterSets.h"
#include "terminal/emulator/TermScreen.h"

#include <cstring>

// Picks the set for a byte from the shift state: bits 0-1 hold the slot for bytes below 0x80, bits
// 2-3 the slot for the rest, bits 4-5 a single shift. With state 0x18, byte 0x41 uses slot 1 and
// leaves 0x08, so the next such byte uses slot 0.
int32_t Term::graphicSetFor(unsigned char byte)
{
    TermScreen& s = *screen_;
    if (vt52Mode())
        return s.vt52Charset();
    uint8_t shift = s.shiftState();
    int slot;
    if (byte >= 0x80)
        slot = (shift >> 2) & 3;
    else if (shift & 0x30)
        slot = (shift >> 4) & 3;
    else
        slot = shift & 3;
    // A single shift lasts for one lookup, also when that byte was 0x80 or above and did not use
    // it.
    s.setShiftState(uint8_t(shift & ~0x30));
    int32_t charset = s.charsets().sets[size_t(slot)];
    // Asked once per run of text: the common set answers without the table.
    if (charset == Tovik::Ascii)
        return charset;
    if (CharacterSets::isNational(charset) && !mode(NationalReplacement))
        return Tovik::CharsetUnknown;
    return charset;
}

uint16_t Term::mapGraphicCharacter(int32_t charset, unsigned char character) const
{
    // Entry 4 is the user-preferred supplemental set, beside the four slots G0 to G3.
    return CharacterSets::map(charset, character, screen_->charsets().sets[4]);
}

void Term::select94CharacterSet(unsigned char graphic, const QByteArray& charset)
{
    static const char introducers[] = "()*+";
    // The position in the string is the slot, so ")" sets G1. Zero is refused first because strchr
    // would find the terminator at index 4 and the supplemental set would be overwritten.
    const char* slot = graphic ? std::strchr(introducers, graphic) : nullptr;
    if (!slot)
        return;
    // A name that is not found gives 0 and the slot keeps its set.
    if (int32_t found = CharacterSets::find(charset, false))
        screen_->charsets().sets[size_t(slot - introducers)] = found;
}

void Term::select96CharacterSet(unsigned char graphic, const QByteArray& charset)
{
    // A 96-character set can never be G0.
    static const char introducers[] = " -./";
    // The leading space only holds the place of slot 0, so that "-" falls on 1.
    const char* slot = graphic && graphic != ' ' ? std::strchr(introducers, graphic) : nullptr;
    if (!slot)
        return;
    if (int32_t found = CharacterSets::find(charset, true))
        screen_->charsets().sets[size_t(slot - introducers)] = found;
}

void Term::shiftLocking(int slot, bool right)
{
    TermScreen& s = *screen_;
    const uint8_t shift = s.shiftState();
    // Only the two bits of the chosen side change; a pending single shift is kept.
    if (right)
        s.setShiftState(uint8_t((shift & ~0x0C) | (slot & 3) << 2));
    else
        s.setShiftState(uint8_t((shift & ~0x03) | (slot & 3)));
}

void Term::shiftSingle(int slot)
{
    TermScreen& s = *screen_;
    // Slot 0 is stored as no single shift at all, since graphicSetFor tests these bits for
    // nonzero.
    s.setShiftState(uint8_t((s.shiftState() & ~0x30) | (slot & 3) << 4));
}

void Term::assignUserPreferredSupplementalSet(int type, const QByteArray& charset)
{
    int32_t found = Tovik::CharsetUnknown;
    if (type == 0)
        found = CharacterSets::find(charset, false);
    else if (type == 1 && charset.size() == 1)
        found = CharacterSets::find(charset, true);
    if (found)
        screen_->charsets().sets[4] = found;
}

void Term::setAnsiConformanceLevel(int level)
{
    if (operatingLevel() < 3)
        return;
    CharsetState& sets = screen_->charsets();
    sets.sets[0] = Tovik::Ascii;
    shiftLocking(0, false);
    // Levels below 3 also put Latin-1 into G1 and the right half; otherwise G1 and the right half
    // stay as they are.
    if (level < 3) {
        sets.sets[1] = Tovik::IsoLatin1Supplemental;
        shiftLocking(1, true);
    }
}

void Term::setVt52Graphics(bool on)
{
    if (vt52Mode())
        screen_->setVt52Charset(on ? Tovik::DecSpecial : Tovik::Ascii);
}
