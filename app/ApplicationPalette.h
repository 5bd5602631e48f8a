/*
 * Turns style-sheet text into QPalette entries by giving Qt's style-sheet engine one writable
 * property for each entry. The properties cross twenty colour roles with the Active, Disabled and
 * Inactive groups: a getter reads its entry from palette_, and a setter passes its group, role and
 * brush to setRole. Control comes from outside, since it is polishing the widget that runs the
 * setters, and the result stays in palette_ until it is handed on. Sheets find properties by name
 * at run time, so renaming one silently cuts off the theme files that use it, with no compile
 * error.
 */
#pragma once

#include <QBrush>
#include <QPalette>
#include <QWidget>

// The bridge from a theme's style sheet to the application palette: a hidden
// widget whose brush properties, one per colour role and group, the sheet sets
// with "qproperty-" declarations in a rule for ApplicationPalette. When a new
// sheet reaches it, it hands the palette on to the application if the sheet set
// anything. Made and dropped by ApplicationTheme::loadGuiTheme; never shown.
class ApplicationPalette : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QBrush window READ brushWindow WRITE setBrushWindow)
    Q_PROPERTY(QBrush windowDisabled READ brushWindowDisabled WRITE setBrushWindowDisabled)
    Q_PROPERTY(QBrush windowInactive READ brushWindowInactive WRITE setBrushWindowInactive)
    Q_PROPERTY(QBrush windowText READ brushWindowText WRITE setBrushWindowText)
    Q_PROPERTY(QBrush windowTextDisabled READ brushWindowTextDisabled WRITE setBrushWindowTextDisabled)
    Q_PROPERTY(QBrush windowTextInactive READ brushWindowTextInactive WRITE setBrushWindowTextInactive)
    Q_PROPERTY(QBrush base READ brushBase WRITE setBrushBase)
    Q_PROPERTY(QBrush baseDisabled READ brushBaseDisabled WRITE setBrushBaseDisabled)
    Q_PROPERTY(QBrush baseInactive READ brushBaseInactive WRITE setBrushBaseInactive)
    Q_PROPERTY(QBrush alternateBase READ brushAlternateBase WRITE setBrushAlternateBase)
    Q_PROPERTY(QBrush alternateBaseDisabled READ brushAlternateBaseDisabled WRITE setBrushAlternateBaseDisabled)
    Q_PROPERTY(QBrush alternateBaseInactive READ brushAlternateBaseInactive WRITE setBrushAlternateBaseInactive)
    Q_PROPERTY(QBrush toolTipBase READ brushToolTipBase WRITE setBrushToolTipBase)
    Q_PROPERTY(QBrush toolTipBaseDisabled READ brushToolTipBaseDisabled WRITE setBrushToolTipBaseDisabled)
    Q_PROPERTY(QBrush toolTipBaseInactive READ brushToolTipBaseInactive WRITE setBrushToolTipBaseInactive)
    Q_PROPERTY(QBrush toolTipText READ brushToolTipText WRITE setBrushToolTipText)
    Q_PROPERTY(QBrush toolTipTextDisabled READ brushToolTipTextDisabled WRITE setBrushToolTipTextDisabled)
    Q_PROPERTY(QBrush toolTipTextInactive READ brushToolTipTextInactive WRITE setBrushToolTipTextInactive)
    Q_PROPERTY(QBrush placeholderText READ brushPlaceholderText WRITE setBrushPlaceholderText)
    Q_PROPERTY(QBrush placeholderTextDisabled READ brushPlaceholderTextDisabled WRITE setBrushPlaceholderTextDisabled)
    Q_PROPERTY(QBrush placeholderTextInactive READ brushPlaceholderTextInactive WRITE setBrushPlaceholderTextInactive)
    Q_PROPERTY(QBrush text READ brushText WRITE setBrushText)
    Q_PROPERTY(QBrush textDisabled READ brushTextDisabled WRITE setBrushTextDisabled)
    Q_PROPERTY(QBrush textInactive READ brushTextInactive WRITE setBrushTextInactive)
    Q_PROPERTY(QBrush button READ brushButton WRITE setBrushButton)
    Q_PROPERTY(QBrush buttonDisabled READ brushButtonDisabled WRITE setBrushButtonDisabled)
    Q_PROPERTY(QBrush buttonInactive READ brushButtonInactive WRITE setBrushButtonInactive)
    Q_PROPERTY(QBrush buttonText READ brushButtonText WRITE setBrushButtonText)
    Q_PROPERTY(QBrush buttonTextDisabled READ brushButtonTextDisabled WRITE setBrushButtonTextDisabled)
    Q_PROPERTY(QBrush buttonTextInactive READ brushButtonTextInactive WRITE setBrushButtonTextInactive)
    Q_PROPERTY(QBrush brightText READ brushBrightText WRITE setBrushBrightText)
    Q_PROPERTY(QBrush brightTextDisabled READ brushBrightTextDisabled WRITE setBrushBrightTextDisabled)
    Q_PROPERTY(QBrush brightTextInactive READ brushBrightTextInactive WRITE setBrushBrightTextInactive)
    Q_PROPERTY(QBrush light READ brushLight WRITE setBrushLight)
    Q_PROPERTY(QBrush lightDisabled READ brushLightDisabled WRITE setBrushLightDisabled)
    Q_PROPERTY(QBrush lightInactive READ brushLightInactive WRITE setBrushLightInactive)
    Q_PROPERTY(QBrush midlight READ brushMidlight WRITE setBrushMidlight)
    Q_PROPERTY(QBrush midlightDisabled READ brushMidlightDisabled WRITE setBrushMidlightDisabled)
    Q_PROPERTY(QBrush midlightInactive READ brushMidlightInactive WRITE setBrushMidlightInactive)
    Q_PROPERTY(QBrush dark READ brushDark WRITE setBrushDark)
    Q_PROPERTY(QBrush darkDisabled READ brushDarkDisabled WRITE setBrushDarkDisabled)
    Q_PROPERTY(QBrush darkInactive READ brushDarkInactive WRITE setBrushDarkInactive)
    Q_PROPERTY(QBrush mid READ brushMid WRITE setBrushMid)
    Q_PROPERTY(QBrush midDisabled READ brushMidDisabled WRITE setBrushMidDisabled)
    Q_PROPERTY(QBrush midInactive READ brushMidInactive WRITE setBrushMidInactive)
    Q_PROPERTY(QBrush shadow READ brushShadow WRITE setBrushShadow)
    Q_PROPERTY(QBrush shadowDisabled READ brushShadowDisabled WRITE setBrushShadowDisabled)
    Q_PROPERTY(QBrush shadowInactive READ brushShadowInactive WRITE setBrushShadowInactive)
    Q_PROPERTY(QBrush highlight READ brushHighlight WRITE setBrushHighlight)
    Q_PROPERTY(QBrush highlightDisabled READ brushHighlightDisabled WRITE setBrushHighlightDisabled)
    Q_PROPERTY(QBrush highlightInactive READ brushHighlightInactive WRITE setBrushHighlightInactive)
    Q_PROPERTY(QBrush highlightedText READ brushHighlightedText WRITE setBrushHighlightedText)
    Q_PROPERTY(QBrush highlightedTextDisabled READ brushHighlightedTextDisabled WRITE setBrushHighlightedTextDisabled)
    Q_PROPERTY(QBrush highlightedTextInactive READ brushHighlightedTextInactive WRITE setBrushHighlightedTextInactive)
    Q_PROPERTY(QBrush link READ brushLink WRITE setBrushLink)
    Q_PROPERTY(QBrush linkDisabled READ brushLinkDisabled WRITE setBrushLinkDisabled)
    Q_PROPERTY(QBrush linkInactive READ brushLinkInactive WRITE setBrushLinkInactive)
    Q_PROPERTY(QBrush linkVisited READ brushLinkVisited WRITE setBrushLinkVisited)
    Q_PROPERTY(QBrush linkVisitedDisabled READ brushLinkVisitedDisabled WRITE setBrushLinkVisitedDisabled)
    Q_PROPERTY(QBrush linkVisitedInactive READ brushLinkVisitedInactive WRITE setBrushLinkVisitedInactive)

public:
    // Starts from a copy of the application palette.
    ApplicationPalette();

    // Starts out false and says nothing about a sheet until that sheet has been polished in. Qt
    // polishes a widget by itself when it is first shown, and this one stays hidden, so ask only
    // after applyStyleSheet() has run.
    bool isChanged() const { return changed_; }
    // Polishes against the installed sheet and hands a changed palette to the
    // application. The style-change event of a new sheet does the same.
    void applyStyleSheet();

    // Gives whatever palette_ holds now, so before the matching setter has run this is the brush
    // the palette started with. Active is the group for widgets in the window that has the focus.
    // The brush prefix also keeps the name clear of QWidget::window(), which this class inherits.
    QBrush brushWindow() const { return palette_.brush(QPalette::Active, QPalette::Window); }
    // Passes on the Active group alone. A sheet that declares only window hands over nothing for
    // windowDisabled or windowInactive, so a theme that wants one background in all three states
    // must declare all three properties. The same goes for every trio below.
    void setBrushWindow(const QBrush& brush) { setRole(QPalette::Active, QPalette::Window, brush); }
    // Qt picks the Disabled group for a widget that is not enabled, whether or not its window has
    // the focus, so these entries win over both Active and Inactive ones.
    QBrush brushWindowDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Window); }
    void setBrushWindowDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Window, brush); }
    // Inactive applies to enabled widgets in a window without the focus. Where it differs from
    // Active, the window visibly changes colour each time the user switches away from it.
    QBrush brushWindowInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Window); }
    void setBrushWindowInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Window, brush); }
    // Drawn on top of Window, so the two must contrast within the same group. If the palette
    // starts with black text and a sheet sets window to near black but leaves windowText out,
    // labels become unreadable.
    QBrush brushWindowText() const { return palette_.brush(QPalette::Active, QPalette::WindowText); }
    void setBrushWindowText(const QBrush& brush) { setRole(QPalette::Active, QPalette::WindowText, brush); }
    // Being greyed is often the only sign that a label or control is off, so a brush equal to the
    // Active one would hide that state from the user.
    QBrush brushWindowTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::WindowText); }
    void setBrushWindowTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::WindowText, brush); }
    QBrush brushWindowTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::WindowText); }
    void setBrushWindowTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::WindowText, brush); }
    // Base lies behind item views and text entry fields, while Window lies behind the surfaces
    // around them. Its partner for contrast is therefore Text, not WindowText.
    QBrush brushBase() const { return palette_.brush(QPalette::Active, QPalette::Base); }
    void setBrushBase(const QBrush& brush) { setRole(QPalette::Active, QPalette::Base, brush); }
    QBrush brushBaseDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Base); }
    void setBrushBaseDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Base, brush); }
    QBrush brushBaseInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Base); }
    void setBrushBaseInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Base, brush); }
    // Seen only in views that have alternating row colours turned on. Both kinds of row carry the
    // same Text brush, so that brush has to be readable on Base and on AlternateBase alike.
    QBrush brushAlternateBase() const { return palette_.brush(QPalette::Active, QPalette::AlternateBase); }
    void setBrushAlternateBase(const QBrush& brush) { setRole(QPalette::Active, QPalette::AlternateBase, brush); }
    QBrush brushAlternateBaseDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::AlternateBase); }
    void setBrushAlternateBaseDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::AlternateBase, brush); }
    QBrush brushAlternateBaseInactive() const { return palette_.brush(QPalette::Inactive, QPalette::AlternateBase); }
    void setBrushAlternateBaseInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::AlternateBase, brush); }
    QBrush brushToolTipBase() const { return palette_.brush(QPalette::Active, QPalette::ToolTipBase); }
    void setBrushToolTipBase(const QBrush& brush) { setRole(QPalette::Active, QPalette::ToolTipBase, brush); }
    QBrush brushToolTipBaseDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::ToolTipBase); }
    void setBrushToolTipBaseDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::ToolTipBase, brush); }
    // This is the entry that counts for tool tips: a tip is never the active window, so Qt paints
    // it from the Inactive group. A sheet that sets toolTipBase alone would leave real tips with
    // their earlier background.
    QBrush brushToolTipBaseInactive() const { return palette_.brush(QPalette::Inactive, QPalette::ToolTipBase); }
    void setBrushToolTipBaseInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::ToolTipBase, brush); }
    QBrush brushToolTipText() const { return palette_.brush(QPalette::Active, QPalette::ToolTipText); }
    void setBrushToolTipText(const QBrush& brush) { setRole(QPalette::Active, QPalette::ToolTipText, brush); }
    QBrush brushToolTipTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::ToolTipText); }
    void setBrushToolTipTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::ToolTipText, brush); }
    // Goes with toolTipBaseInactive for the same reason. Setting one of the two without the other
    // can put the new text colour on the old background.
    QBrush brushToolTipTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::ToolTipText); }
    void setBrushToolTipTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::ToolTipText, brush); }
    // Shown in an empty entry field, on the Base background. It is an entry of its own beside
    // Text, and it should stay fainter than Text so that a prompt is not taken for something the
    // user typed.
    QBrush brushPlaceholderText() const { return palette_.brush(QPalette::Active, QPalette::PlaceholderText); }
    void setBrushPlaceholderText(const QBrush& brush) { setRole(QPalette::Active, QPalette::PlaceholderText, brush); }
    QBrush brushPlaceholderTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::PlaceholderText); }
    void setBrushPlaceholderTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::PlaceholderText, brush); }
    QBrush brushPlaceholderTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::PlaceholderText); }
    void setBrushPlaceholderTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::PlaceholderText, brush); }
    // The foreground that belongs to Base and AlternateBase. It is separate from WindowText, so a
    // dark theme has to set both: one for labels and one for what stands in lists and editors.
    QBrush brushText() const { return palette_.brush(QPalette::Active, QPalette::Text); }
    void setBrushText(const QBrush& brush) { setRole(QPalette::Active, QPalette::Text, brush); }
    QBrush brushTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Text); }
    void setBrushTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Text, brush); }
    QBrush brushTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Text); }
    void setBrushTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Text, brush); }
    // The property is a QBrush and not a QColor, so a sheet can give a gradient as well as a plain
    // colour. Code that asks the palette for a colour gets only the brush's colour() value. Some
    // native styles draw buttons by themselves and take little notice of this role.
    QBrush brushButton() const { return palette_.brush(QPalette::Active, QPalette::Button); }
    void setBrushButton(const QBrush& brush) { setRole(QPalette::Active, QPalette::Button, brush); }
    QBrush brushButtonDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Button); }
    void setBrushButtonDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Button, brush); }
    QBrush brushButtonInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Button); }
    void setBrushButtonInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Button, brush); }
    // The foreground for Button, separate from WindowText because a button's face may differ
    // strongly from the window around it, such as dark buttons on a light window.
    QBrush brushButtonText() const { return palette_.brush(QPalette::Active, QPalette::ButtonText); }
    void setBrushButtonText(const QBrush& brush) { setRole(QPalette::Active, QPalette::ButtonText, brush); }
    QBrush brushButtonTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::ButtonText); }
    void setBrushButtonTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::ButtonText, brush); }
    QBrush brushButtonTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::ButtonText); }
    void setBrushButtonTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::ButtonText, brush); }
    // For text that has to stand out where WindowText would contrast too little, so it should
    // differ clearly from WindowText and is a poor choice for ordinary labels.
    QBrush brushBrightText() const { return palette_.brush(QPalette::Active, QPalette::BrightText); }
    void setBrushBrightText(const QBrush& brush) { setRole(QPalette::Active, QPalette::BrightText, brush); }
    QBrush brushBrightTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::BrightText); }
    void setBrushBrightTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::BrightText, brush); }
    QBrush brushBrightTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::BrightText); }
    void setBrushBrightTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::BrightText, brush); }
    // First of five shades that styles use for bevels and frames. From brightest to darkest the
    // usual order is Light, Midlight, Button, Mid, Dark, Shadow, which is not the order of the
    // properties here. QPalette can derive such shades when it is built from a button colour, but
    // setting one brush later does not work out the others again, so a theme that changes button
    // normally sets these too.
    QBrush brushLight() const { return palette_.brush(QPalette::Active, QPalette::Light); }
    void setBrushLight(const QBrush& brush) { setRole(QPalette::Active, QPalette::Light, brush); }
    QBrush brushLightDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Light); }
    void setBrushLightDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Light, brush); }
    QBrush brushLightInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Light); }
    void setBrushLightInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Light, brush); }
    // Lies between Button and Light. With a button of grey 128 and a light of grey 192, a fitting
    // midlight is their middle, (128 + 192) / 2 = 160.
    QBrush brushMidlight() const { return palette_.brush(QPalette::Active, QPalette::Midlight); }
    void setBrushMidlight(const QBrush& brush) { setRole(QPalette::Active, QPalette::Midlight, brush); }
    QBrush brushMidlightDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Midlight); }
    void setBrushMidlightDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Midlight, brush); }
    QBrush brushMidlightInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Midlight); }
    void setBrushMidlightInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Midlight, brush); }
    // The shaded side of a bevel, darker than Button. A raised frame has Light at the top left and
    // Dark at the bottom right, and a sunken one swaps them, so mixing up the two values turns
    // every such frame inside out.
    QBrush brushDark() const { return palette_.brush(QPalette::Active, QPalette::Dark); }
    void setBrushDark(const QBrush& brush) { setRole(QPalette::Active, QPalette::Dark, brush); }
    QBrush brushDarkDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Dark); }
    void setBrushDarkDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Dark, brush); }
    QBrush brushDarkInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Dark); }
    void setBrushDarkInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Dark, brush); }
    // Lies between Button and Dark, so with a button of grey 128 and a dark of grey 64 a fitting
    // value is 96.
    QBrush brushMid() const { return palette_.brush(QPalette::Active, QPalette::Mid); }
    void setBrushMid(const QBrush& brush) { setRole(QPalette::Active, QPalette::Mid, brush); }
    QBrush brushMidDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Mid); }
    void setBrushMidDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Mid, brush); }
    QBrush brushMidInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Mid); }
    void setBrushMidInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Mid, brush); }
    // The darkest of the shades. In a dark theme it still has to be darker than Window, or the
    // outlines drawn with it vanish.
    QBrush brushShadow() const { return palette_.brush(QPalette::Active, QPalette::Shadow); }
    void setBrushShadow(const QBrush& brush) { setRole(QPalette::Active, QPalette::Shadow, brush); }
    QBrush brushShadowDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Shadow); }
    void setBrushShadowDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Shadow, brush); }
    QBrush brushShadowInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Shadow); }
    void setBrushShadowInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Shadow, brush); }
    // The background of selected items and selected text. It has to stand out from Base and, in
    // views with alternating rows, from AlternateBase as well.
    QBrush brushHighlight() const { return palette_.brush(QPalette::Active, QPalette::Highlight); }
    void setBrushHighlight(const QBrush& brush) { setRole(QPalette::Active, QPalette::Highlight, brush); }
    QBrush brushHighlightDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Highlight); }
    void setBrushHighlightDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Highlight, brush); }
    // Used for a selection that stays visible while another window has the focus. A value close to
    // Base would make the selection seem to disappear as soon as the user switches windows.
    QBrush brushHighlightInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Highlight); }
    void setBrushHighlightInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Highlight, brush); }
    // Replaces Text on selected items, so it is judged against Highlight of the same group and not
    // against Base.
    QBrush brushHighlightedText() const { return palette_.brush(QPalette::Active, QPalette::HighlightedText); }
    void setBrushHighlightedText(const QBrush& brush) { setRole(QPalette::Active, QPalette::HighlightedText, brush); }
    QBrush brushHighlightedTextDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::HighlightedText); }
    void setBrushHighlightedTextDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::HighlightedText, brush); }
    QBrush brushHighlightedTextInactive() const { return palette_.brush(QPalette::Inactive, QPalette::HighlightedText); }
    void setBrushHighlightedTextInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::HighlightedText, brush); }
    // A link can stand on a Window background or on a Base one, so a single brush has to be
    // readable on both.
    QBrush brushLink() const { return palette_.brush(QPalette::Active, QPalette::Link); }
    void setBrushLink(const QBrush& brush) { setRole(QPalette::Active, QPalette::Link, brush); }
    QBrush brushLinkDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::Link); }
    void setBrushLinkDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::Link, brush); }
    QBrush brushLinkInactive() const { return palette_.brush(QPalette::Inactive, QPalette::Link); }
    void setBrushLinkInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::Link, brush); }
    // Independent of Link: a sheet that restyles link and leaves this out passes no brush for
    // visited links, which then keep the colour the palette started with.
    QBrush brushLinkVisited() const { return palette_.brush(QPalette::Active, QPalette::LinkVisited); }
    void setBrushLinkVisited(const QBrush& brush) { setRole(QPalette::Active, QPalette::LinkVisited, brush); }
    QBrush brushLinkVisitedDisabled() const { return palette_.brush(QPalette::Disabled, QPalette::LinkVisited); }
    void setBrushLinkVisitedDisabled(const QBrush& brush) { setRole(QPalette::Disabled, QPalette::LinkVisited, brush); }
    QBrush brushLinkVisitedInactive() const { return palette_.brush(QPalette::Inactive, QPalette::LinkVisited); }
    // The group and role constants, not the method's name, decide which entry is written. A copied
    // line with the wrong constant still compiles, so check both constants when adding a role,
    // along with three Q_PROPERTY lines and six accessors.
    void setBrushLinkVisitedInactive(const QBrush& brush) { setRole(QPalette::Inactive, QPalette::LinkVisited, brush); }

protected:
    // Qt sends the style-change event from inside setStyleSheet, so this can run before that call
    // returns. ApplicationTheme::loadGuiTheme keeps the object alive while it installs the sheet
    // on the whole application, so the event can also come again after the palette has been
    // applied.
    bool event(QEvent* event) override;

private:
    // The one way in for brushes from a sheet: each setter above calls it with a fixed group and
    // role, so bookkeeping done here covers all the properties at once.
    void setRole(QPalette::ColorGroup group, QPalette::ColorRole role, const QBrush& brush);

    // What isChanged() reports. It is false at construction, so merely copying a palette into a
    // new object does not count as a change unless code sets the flag.
    bool changed_ = false;
    // Starts false with each object. ApplicationTheme::loadGuiTheme builds a new
    // ApplicationPalette on each call, so the flag cannot carry over from one theme to the next.
    bool applied_ = false;
    // A value of its own. QPalette shares its data until one copy is written to, so starting from
    // another palette is cheap and edits here do not reach that palette.
    QPalette palette_;
};
