/*
 * Drives the X11 page of an SSH session and checks the two radio groups, the display editor and
 * the keys they write. x11Of turns a few X11 settings into a complete session, opens the dialog on
 * it and has the page built. One test covers how stored values are read and rewritten on opening,
 * the other what clicks do to the dialog's session. Defaults are kept out of the session, so an
 * absent key is often the expected result.
 */
#include "SessionDialogFixture.h"

#include "widgets/LineEdit.h"

#include <QButtonGroup>
#include <QRadioButton>

namespace test_SessionDialogX11Test {

class SessionDialogX11Test : public SessionDialogFixture {
protected:
    SessionDialog& x11Of(const Json::Value& values)
    {
        Json::Value settings = values;
        // Set after the copy, so these two win over whatever the caller passes.
        settings["session.protocol"] = "SSH";
        settings["session.target"] = "example.org";
        SessionDialog& dialog = open(settings);
        dialog.pageFor(SessionDialog::SSH, QStringLiteral("X11"));
        turn();
        return dialog;
    }
    static QString checkedText(QButtonGroup* group)
    {
        return group->checkedButton() ? group->checkedButton()->text() : QString();
    }
};

TEST_F(SessionDialogX11Test, OpensOnTheStoredStateAndStoresItCanonically)
{
    // The text "true" counts as set, while an array counts as no display. A display name selects
    // the external choice and enables the editor. The protocol is matched without regard to case,
    // so "xdm-authorization-1" is stored in capitals, and the default protocol loses its key even
    // when the settings name it.
    const struct {
        const char* settings;
        const char* display;
        const char* protocol;
        bool editorEnabled;
        const char* storedProtocol;
    } cases[] = {
        {"{}", "&No X display", "&MIT-MAGIC-COOKIE-1", false, "<absent>"},
        {R"({"ssh.x11": true})", "&Internal X display", "&MIT-MAGIC-COOKIE-1", false, "<absent>"},
        {R"({"ssh.x11": true, "ssh.x11Display": "box:1.0", "ssh.x11Protocol": "xdm-authorization-1"})",
         "&External X display", "&XDM-AUTHORIZATION-1", true, "XDM-AUTHORIZATION-1"},
        {R"({"ssh.x11": "true", "ssh.x11Protocol": "MIT-MAGIC-COOKIE-1"})", "&Internal X display",
         "&MIT-MAGIC-COOKIE-1", false, "<absent>"},
        {R"({"ssh.x11": [1]})", "&No X display", "&MIT-MAGIC-COOKIE-1", false, "<absent>"},
    };
    for (const auto& c : cases) {
        SessionDialog& dialog = x11Of(parse(c.settings));
        EXPECT_EQ(checkedText(dialog.x11DisplayGroup), c.display) << c.settings;
        EXPECT_EQ(checkedText(dialog.x11ProtocolGroup), c.protocol) << c.settings;
        EXPECT_EQ(dialog.x11DisplayEdit->isEnabled(), c.editorEnabled) << c.settings;
        EXPECT_EQ(dialog.session.get("ssh.x11Protocol", "<absent>").asString(), c.storedProtocol) << c.settings;
    }
}

TEST_F(SessionDialogX11Test, DisplayChoicesWriteTheWorkingCopy)
{
    SessionDialog& dialog = x11Of(parse(R"({"ssh.x11": true, "ssh.x11Display": "box:1"})"));
    EXPECT_EQ(dialog.x11DisplayEdit->text(), "box:1");
    // The ids in this group are 0 for no display, 1 for internal and 2 for external. Leaving
    // external clears both the editor and the stored display, but X11 itself stays on.
    dialog.x11DisplayGroup->button(1)->click();
    EXPECT_EQ(dialog.x11DisplayEdit->text(), "");
    EXPECT_FALSE(dialog.x11DisplayEdit->isEnabled());
    EXPECT_FALSE(dialog.session.isMember("ssh.x11Display"));
    EXPECT_TRUE(dialog.session["ssh.x11"].asBool());

    dialog.show();
    dialog.x11DisplayGroup->button(2)->click();
    EXPECT_TRUE(dialog.x11DisplayEdit->isEnabled());
    dialog.x11DisplayGroup->button(0)->click();
    EXPECT_FALSE(dialog.session.isMember("ssh.x11")) << "no display removes the key instead of storing false";

    dialog.x11ProtocolGroup->button(1)->click();
    EXPECT_EQ(dialog.session["ssh.x11Protocol"].asString(), "XDM-AUTHORIZATION-1");
    // Going back to the default protocol removes the key that the click before has written.
    dialog.x11ProtocolGroup->button(0)->click();
    EXPECT_FALSE(dialog.session.isMember("ssh.x11Protocol"));
}

} // namespace test_SessionDialogX11Test
