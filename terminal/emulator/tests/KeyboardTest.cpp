// Keys encoded for the terminal type, its key modes and the host's
// modified-key resources.
#include "TermFixture.h"

#include "terminal/emulator/TerminalKeyboard.h"

#include <gtest/gtest.h>

namespace test_KeyboardTest {

namespace {

// Puts a fixture terminal into a state by feeding it mode and resource sequences, then asks the
// commander which bytes a key press gives and compares them exactly. The table cases each get a
// fresh terminal, so no setup leaks into the next case; the later blocks change type, settings or
// modes step by step, and there the order of calls matters. The last test calls the static encoder
// helpers directly, with no terminal. The modifiers are held as plain ints so that they combine
// with | and go straight into int parameters.
constexpr int shift = Qt::ShiftModifier;
constexpr int control = Qt::ControlModifier;
constexpr int alt = Qt::AltModifier;
constexpr int keypad = Qt::KeypadModifier;

} // namespace

// The modifier number in the expected bytes is 1 plus Shift 1, Alt 2 and Control 4: Shift gives 2,
// Alt 3, Control 5 and Control+Shift 6.
TEST(Keyboard, EncodedKeys)
{
    struct Case {
        const char* name;
        // Fed before the key and may hold several sequences: "\x1b[>1;3m\x1b[>1m" first sets the
        // resource to 3, then omits the value, so Control+Up is back to "\x1b[1;5A".
        QByteArray setup;
        int key;
        int modifiers;
        QString text;
        // Empty means that the key gives no sequence. The NUL of Control+2 is built with an
        // explicit length, because a string literal would end at the NUL and compare as empty.
        QByteArray bytes;
    } cases[] = {
        {"plain up", "", Qt::Key_Up, 0, "", "\x1b[A"},
        {"default resources use the table", "", Qt::Key_Up, shift, "", "\x1b[1;2A"},
        {"modifyCursorKeys 1", "\x1b[>1;1m", Qt::Key_Up, control, "", "\x1b[5A"},
        {"modifyCursorKeys 3", "\x1b[>1;3m", Qt::Key_Up, control, "", "\x1b[>1;5A"},
        {"modifyCursorKeys -1", "\x1b[>1;-1m", Qt::Key_Home, alt, "", "\x1b[1;3H"},
        {"omitted value is the default", "\x1b[>1;3m\x1b[>1m", Qt::Key_Up, control, "", "\x1b[1;5A"},
        {"reset of all resources", "\x1b[>1;3m\x1b[>n", Qt::Key_Up, control, "", "\x1b[1;5A"},
        {"modifyFunctionKeys 0", "\x1b[>2;0m", Qt::Key_F2, shift, "", "\x1bO2Q"},
        {"modifyFunctionKeys 1 for F5", "\x1b[>2;1m", Qt::Key_F5, control, "", "\x1b[15;5~"},
        {"modifyFunctionKeys 3 for F12", "\x1b[>2;3m", Qt::Key_F12, shift, "", "\x1b[>24;2~"},
        {"F21 has no form", "\x1b[>2;1m", Qt::Key_F21, shift, "", ""},
        {"modifyOtherKeys 2", "\x1b[>4;2m", Qt::Key_A, control, "\x01", "\x1b[27;5;97~"},
        {"modifyOtherKeys 2 with Shift", "\x1b[>4;2m", Qt::Key_A, control | shift, "\x01", "\x1b[27;6;65~"},
        {"Shift alone keeps its symbols", "\x1b[>4;2m", Qt::Key_ParenLeft, shift, "(", ""},
        {"modifyOtherKeys 1 keeps control forms", "\x1b[>4;1m", Qt::Key_A, control, "\x01", "\x01"},
        {"modifyOtherKeys 1 for keys without one", "\x1b[>4;1m", Qt::Key_Comma, control, ",", "\x1b[27;5;44~"},
        {"Control+Return is 13", "\x1b[>4;2m", Qt::Key_Return, control, "\n", "\x1b[27;5;13~"},
        {"keypad alone has no modified form", "\x1b[>4;2m", Qt::Key_7, keypad, "7", "7"},
        {"keypad with Shift and Num Lock shows its digit", "", Qt::Key_Home, keypad | shift, "", "7"},
        {"keypad in application mode", "\x1b=", Qt::Key_7, keypad, "7", "\x1bOw"},
        {"cursor keys in application mode", "\x1b[?1h", Qt::Key_Up, keypad, "", "\x1bOA"},
        {"home in application mode", "\x1b[?1h", Qt::Key_Home, 0, "", "\x1bOH"},
        {"Control+Shift+2 is Control+2", "", Qt::Key_At, control | shift, "", QByteArray(1, '\0')},
        {"Control+Shift+? is Control+/", "", Qt::Key_Question, control | shift, "", "\x1f"},
        {"Control+letter", "", Qt::Key_C, control, "\x03", "\x03"},
        {"a key without an entry", "", Qt::Key_F30, 0, "", ""},
    };
    for (const Case& c : cases) {
        TermFixture t(4, 20);
        t.feed(c.setup);
        EXPECT_EQ(t.commander->keySequence(c.key, c.modifiers, c.text), c.bytes) << c.name;
    }
    TermFixture t(4, 20);
    // Format 1 puts the key code before the modifier: Control+A changes from "\x1b[27;5;97~" to
    // "\x1b[97;5u".
    t.core().keyboard().setFormatOtherKeys(1);
    t.feed("\x1b[>4;2m");
    EXPECT_EQ(t.commander->keySequence(Qt::Key_A, control, "\x01"), "\x1b[97;5u");
    // The session setting gives the form of other keys.
    TermFixture u(4, 20);
    u.host.setOption("terminal.formatOtherKeys", 1);
    // The type is set again after the option changes, as the fixture was already built by then.
    u.commander->setTerm("xterm");
    u.feed("\x1b[>4;2m");
    EXPECT_EQ(u.commander->keySequence(Qt::Key_A, control, "\x01"), "\x1b[97;5u");
}

// The vt220 is sent the cursor key resource, yet Control+Up still gives nothing, and its Home is
// "\x1b[1~" where the xterm cases expect a form ending in H.
TEST(Keyboard, OtherTypesUseTheirTables)
{
    TermFixture vt(4, 20, "vt220");
    vt.feed("\x1b[>1;1m");
    EXPECT_EQ(vt.commander->keySequence(Qt::Key_F6, 0, ""), "\x1b[17~");
    EXPECT_EQ(vt.commander->keySequence(Qt::Key_Up, control, ""), "");
    EXPECT_EQ(vt.commander->keySequence(Qt::Key_Home, 0, ""), "\x1b[1~");
    TermFixture vt52(4, 20, "vt52");
    // The literal is split because a hex escape takes every hex digit after it: "\x1bA" would be
    // read as one escape, 0x1bA.
    EXPECT_EQ(vt52.commander->keySequence(Qt::Key_Up, 0, ""), "\x1b" "A");
}

// A key counts only while the mode that governs it is on: Up and the keypad's End follow ?1, the
// keypad's 5 waits for ESC =. The keypad flag does not rule a key out, but Shift does.
TEST(Keyboard, ApplicationKeys)
{
    TermFixture t(4, 20);
    EXPECT_FALSE(t.commander->isApplicationKey(Qt::Key_Up, 0));
    t.feed("\x1b[?1h");
    EXPECT_TRUE(t.commander->isApplicationKey(Qt::Key_Up, 0));
    EXPECT_TRUE(t.commander->isApplicationKey(Qt::Key_End, keypad));
    EXPECT_FALSE(t.commander->isApplicationKey(Qt::Key_Up, shift));
    EXPECT_FALSE(t.commander->isApplicationKey(Qt::Key_5, keypad));
    t.feed("\x1b=");
    EXPECT_TRUE(t.commander->isApplicationKey(Qt::Key_5, keypad));
    TermFixture vt(4, 20, "vt100");
    vt.feed("\x1b[?1h");
    EXPECT_FALSE(vt.commander->isApplicationKey(Qt::Key_Home, 0));
}

TEST(Keyboard, EncoderRules)
{
    EXPECT_EQ(TerminalKeyboard::modifierParameter(0), 0);
    // 1 + 1 + 2 + 4 + 8, with Meta as the 8. No modifiers give 0 rather than 1, so 0 can stand for
    // "no parameter".
    EXPECT_EQ(TerminalKeyboard::modifierParameter(shift | alt | control | Qt::MetaModifier), 16);
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_Delete, 0), int(Qt::Key_Delete));
    // Shift is folded away to reach the key that has a control form: { becomes [. A result of 0
    // means there is none, as for the digit 1.
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_BraceLeft, control | shift), int('['));
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_1, control), 0);
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_Return, shift), 0);
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_X, shift), int(Qt::Key_X));
    EXPECT_EQ(TerminalKeyboard::controlKeyFor(Qt::Key_X, alt), 0);
    // Qt has one key value for both cases of a letter, so the case has to come from Shift or the
    // text.
    EXPECT_EQ(TerminalKeyboard::otherKeyCode(Qt::Key_A, shift, "A"), 'A');
    EXPECT_EQ(TerminalKeyboard::otherKeyCode(Qt::Key_A, 0, "a"), 'a');
    // Two characters cannot be sent as one code, hence -1.
    EXPECT_EQ(TerminalKeyboard::otherKeyCode(Qt::Key_A, 0, "ab"), -1);
}

} // namespace test_KeyboardTest
