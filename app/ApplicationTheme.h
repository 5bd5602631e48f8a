#pragma once

#include "app/ThemeColorScheme.h"

#include <QByteArray>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <map>
#include <memory>
#include <vector>

class AbstractMainWindow;
class QScreen;
class QSvgRenderer;
class QTimer;
class QVariant;
class QWidget;
struct ThemeScreen;

// What an icon name refers to: the SVG file (empty when there is none), the
// group it was found under and the element id inside it (empty: the whole file).
struct ParsedIconName {
    QString file;
    QString group;
    QString element;
};

// The one process-wide object that applies the look of the program: the theme
// folders under "global/themes/" of the application folder, the current theme's
// fonts, style sheet, palette and text colour schemes (one per screen), the UI
// scale of each screen and the themed icons. The folder "default" is the base
// theme: never listed, it supplies fonts and the fallback images.
// Created on first use, possibly before the application object; GUI thread only.
class ApplicationTheme : public QObject {
public:
    // Null once it has been destroyed at process exit.
    static ApplicationTheme* instance();
    ~ApplicationTheme() override;

    // The selectable themes, sorted, without "default"; listed once.
    QStringList themes();
    // Applies a theme. True only when it switched away from an earlier theme;
    // false for the current name, an unlisted name and "default".
    bool setTheme(const QString& name);
    QString currentTheme() const { return current_; }
    // Counts the themes applied in this run: what was rendered under an
    // earlier count is of another theme.
    int themeSerial() const { return serial_; }
    QString themeFilePath(const QString& theme, const QString& relative) const;

    // Null stands for the primary screen; 1.0 with no screen at all.
    double scaleFactor(QScreen* screen);
    double scaled(QWidget* widget, double length);
    QSize iconSize(QWidget* widget);
    // The scale of a screen from its logical DPI: that over 96. A device pixel
    // ratio above 1 is left out: the toolkit scales every length and font by it
    // already, and scaling them again made the window twice too large.
    static double screenScale(double logicalDpi);
    // The side of a square icon at a scale: 16 scaled, truncated.
    static int iconSide(double scale);

    // The scheme of the window's screen, shared by every window on it; null
    // stands for the active window (else the first window). Null when there is
    // no screen or no factory. Valid until "application.themeText" is announced.
    ThemeColorScheme* colorScheme(AbstractMainWindow* window);
    void setColorSchemeFactory(ThemeColorSchemeFactory factory) { schemeFactory_ = std::move(factory); }
    // Drops every scheme and makes one per screen of the open windows.
    void reloadColorSchemes();

    // An icon by name: "group::element" of the theme's "images/group.svg", an
    // SVG path, or an image file. A valid colour tints the pure black pixels of
    // an icon that lists its sizes. A missing file or element gives a null icon.
    QIcon icon(const QString& name, const QString& colour = QString());
    QIcon standardIcon(QStyle::StandardPixmap pixmap);
    // The ids of the existing elements of an icon group's file, in file order.
    QStringList iconNames(const QString& name);

    // Installs the current theme's style sheet and palette, then announces
    // "application.themeGui".
    void loadGuiTheme();
    // Announce the current theme name with force, so that windows and views
    // fetch icons and schemes again.
    void saveGuiThemeOption();
    void saveTextThemeOption();

    // Used by the icon engines: they render through the current theme's files.
    ParsedIconName parseIconName(const QString& name) const;
    QSvgRenderer* rendererFor(const ParsedIconName& parsed);
    QIcon renderIcon(const QString& name, const QSize& size);

    // Forgets the current theme, the theme list, the caches and the schemes
    // (tests that point the application folder elsewhere).
    void reset();
    // The font files registered in this run, by absolute path.
    static QStringList registeredFontFiles();

private:
    ApplicationTheme();
    void registerFonts();
    QScreen* screenOfWindow(AbstractMainWindow* window) const;
    QScreen* screenOfWidget(QWidget* widget) const;
    ThemeScreen* recordOf(QScreen* screen);
    ThemeColorScheme* createScheme(QScreen* screen, AbstractMainWindow* window);
    void onScreenChanged(QScreen* screen);
    void purgeDirtyScreens();
    void onScreenRemoved();
    void onOptionChanged(const QByteArray& key, const QVariant& value);
    void clearIconCaches();
    void releaseAll();

    QString current_;
    int serial_ = 0;
    QStringList themes_;
    std::vector<std::unique_ptr<ThemeScreen>> screens_;
    std::unique_ptr<QTimer> screenTimer_;
    QMap<int, QIcon> standardIcons_;
    QMap<QByteArray, QIcon> icons_;
    std::map<QByteArray, std::unique_ptr<QSvgRenderer>> renderers_;
    std::unique_ptr<QTimer> rendererPurgeTimer_;
    ThemeColorSchemeFactory schemeFactory_;
};

// The pixmap of the widest listed size of at least 32 (32 × 32 when none is).
QPixmap iconPixmap(const QIcon& icon, QIcon::Mode mode = QIcon::Normal);
