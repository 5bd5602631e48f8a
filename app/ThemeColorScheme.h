#pragma once

#include <QMetaType>

#include <functional>
#include <memory>

class AbstractMainWindow;
class QString;

// The text colour scheme of one screen, as the theme manager drives it. The
// language layer's ColorScheme implements it; the text views read its styles
// through their own layers. Owned by the theme manager; GUI thread only.
class ThemeColorScheme {
public:
    virtual ~ThemeColorScheme() = default;

    // Empties the scheme and reads a "scheme.theme" file; false when the file
    // could not be read (the scheme then holds only its default style).
    virtual bool load(const QString& path) = 0;
    // Character spacing of every style, as "text.charSpaceFactor" gives it.
    virtual void setCharSpacing(double spacing) = 0;
    // Applies a zoom step to every style's font size when each result stays
    // within 1 to 72; false when it was not applied.
    virtual bool setZoom(int zoom, bool force) = 0;
    // The UI scale factor of the scheme's screen.
    virtual void setScale(double scale) = 0;
};

// Makes a scheme for a window (null: none). The composition root installs the
// language layer's factory; without one the theme manager has no schemes.
using ThemeColorSchemeFactory = std::function<std::unique_ptr<ThemeColorScheme>(AbstractMainWindow* owner)>;

// Views hand the scheme to their editor as a typed handle in a message.
Q_DECLARE_METATYPE(ThemeColorScheme*)
