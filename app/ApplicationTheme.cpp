/*
 * Switches the application between theme folders and serves what they hold: style sheet, palette,
 * fonts, colour schemes and icons. setTheme drives a switch: it stores the name in current_,
 * empties the icon caches, then registers fonts, installs the sheet and rebuilds the schemes, all
 * of which read current_. Schemes are kept one per screen in screens_ with their scale; screen
 * signals lead to records being dropped, and colorScheme makes them again on demand. Icon names
 * are parsed into a file and an element, and the SVG renderers behind them are cached briefly.
 */
#include "app/ApplicationTheme.h"

#include "app/AbstractMainWindow.h"
#include "app/AppPaths.h"
#include "app/ApplicationPalette.h"
#include "app/CGlobalConfig.h"
#include "app/GuiStyleSheet.h"
#include "app/IconRenderer.h"
#include "app/SuperApplication.h"
#include "app/SvgIconEngine.h"
#include "app/SvgText.h"
#include "app/ThemeChangeEvent.h"
#include "app/ThemeScreen.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QScreen>
#include <QSvgRenderer>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <atomic>
#include <cmath>
#include <limits>

namespace {

// Lives outside the singleton so that it can still be read after the singleton is destroyed; an
// atomic bool has no destructor that could run first.
std::atomic<bool> themeDestroyed{false};

// Renderers are shared by every icon of a group and dropped together this long
// after the first of them was made.
constexpr int rendererLifetimeMs = 15000;

// Font files registered with the application in this run, by absolute path.
// Fonts cannot be taken back, so the list only grows.
struct RegisteredFonts {
    QMutex mutex;
    QStringList files;
};

// Built on first use, so it does not depend on the order in which static objects of different
// files are set up.
RegisteredFonts& registeredFonts()
{
    static RegisteredFonts fonts;
    return fonts;
}

// CharSpacing is applied to the existing schemes in place; Reload throws them away and builds new
// ones.
enum class OptionEffect { CharSpacing, Reload };

// Options missing from this table are ignored by onOptionChanged. That includes the theme names
// saved by this class, so saving them cannot set off another reload.
const QHash<QByteArray, OptionEffect>& optionEffects()
{
    static const QHash<QByteArray, OptionEffect> effects = {
        {"text.charSpaceFactor", OptionEffect::CharSpacing},
        {"text.fontFamily1", OptionEffect::Reload},
        {"text.fontFamily2", OptionEffect::Reload},
        {"text.fontFamily3", OptionEffect::Reload},
        {"text.fontFamily4", OptionEffect::Reload},
        {"text.fontSize", OptionEffect::Reload},
        {"text.fontWeight", OptionEffect::Reload},
        {"text.preferThemeFonts", OptionEffect::Reload},
    };
    return effects;
}

} // namespace

// Returns null once the singleton has been destroyed, so late callers must check. The first call
// creates the object and its timers, which then belong to the calling thread; that thread needs an
// event loop for them to fire.
ApplicationTheme* ApplicationTheme::instance()
{
    if (themeDestroyed.load())
        return nullptr;
    static std::unique_ptr<ApplicationTheme> theme(new ApplicationTheme);
    return theme.get();
}

ApplicationTheme::ApplicationTheme()
    : screenTimer_(std::make_unique<QTimer>())
    , rendererPurgeTimer_(std::make_unique<QTimer>())
{
    screenTimer_->setSingleShot(true);
    // With an interval of zero the timer fires on the next pass of the event loop, so a burst of
    // screen signals ends in one purge.
    screenTimer_->setInterval(0);
    connect(screenTimer_.get(), &QTimer::timeout, this, &ApplicationTheme::purgeDirtyScreens);
    rendererPurgeTimer_->setSingleShot(true);
    connect(rendererPurgeTimer_.get(), &QTimer::timeout, this, [this] { renderers_.clear(); });
    // Pixmaps, renderers and schemes must go while the application still exists.
    qAddPostRoutine([] {
        if (ApplicationTheme* theme = ApplicationTheme::instance())
            theme->releaseAll();
    });
}

ApplicationTheme::~ApplicationTheme()
{
    // Set before anything is released, so that code reached during the teardown gets null from
    // instance() and not a half-destroyed object.
    themeDestroyed.store(true);
    releaseAll();
}

void ApplicationTheme::releaseAll()
{
    screenTimer_->stop();
    rendererPurgeTimer_->stop();
    screens_.clear();
    clearIconCaches();
}

// Also forgets the theme and the folder list, so the next setTheme scans the disk again and counts
// as a first one. serial_ is left as it is.
void ApplicationTheme::reset()
{
    current_.clear();
    themes_.clear();
    releaseAll();
}

void ApplicationTheme::clearIconCaches()
{
    icons_.clear();
    standardIcons_.clear();
    renderers_.clear();
}

QString ApplicationTheme::themeFilePath(const QString& theme, const QString& relative) const
{
    QString folder = QDir::fromNativeSeparators(AppPaths::applicationFolder());
    while (folder.endsWith('/'))
        folder.chop(1);
    return folder + QStringLiteral("/global/themes/") + theme + '/' + relative;
}

QStringList ApplicationTheme::themes()
{
    // The folder is read once and the list kept until reset(), so a theme added later is not seen
    // before then. An empty list is not remembered and leads to a new scan.
    if (themes_.isEmpty()) {
        themes_ = QDir(themeFilePath(QString(), QString())).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        // The "default" folder only supplies fallback files and shared fonts, so it cannot be
        // chosen through setTheme.
        themes_.removeOne(QStringLiteral("default"));
    }
    return themes_;
}

// True means that one theme replaced another. The first theme is applied in full but gives false,
// as do an unknown name and the current one: starting with none, "a" gives false and then "b"
// gives true.
bool ApplicationTheme::setTheme(const QString& name)
{
    if (name == current_ || !themes().contains(name))
        return false;
    const bool switched = !current_.isEmpty();
    current_ = name;
    ++serial_;
    // The caches are keyed by icon name without the theme, so old entries would go on showing the
    // previous theme's pictures.
    clearIconCaches();
    // Fonts come before the sheet and the schemes, so that families named there can already be
    // found.
    registerFonts();
    loadGuiTheme();
    reloadColorSchemes();
    return switched;
}

QStringList ApplicationTheme::registeredFontFiles()
{
    RegisteredFonts& fonts = registeredFonts();
    QMutexLocker lock(&fonts.mutex);
    // The copy is made while the lock is still held, so the caller gets a list that no other
    // thread is changing.
    return fonts.files;
}

void ApplicationTheme::registerFonts()
{
    RegisteredFonts& fonts = registeredFonts();
    const QStringList names = {QStringLiteral("default"), current_};
    for (const QString& name : names) {
        const QFileInfoList files = QDir(themeFilePath(name, QStringLiteral("fonts"))).entryInfoList(QDir::Files, QDir::Unsorted);
        for (const QFileInfo& file : files) {
            const QString path = file.absoluteFilePath();
            // Held over both the check and the registration, so two threads cannot register the
            // same file twice, and released after each file.
            QMutexLocker lock(&fonts.mutex);
            if (fonts.files.contains(path))
                continue;
            // A file that fails is tried again at the next switch.
            if (QFontDatabase::addApplicationFont(path) != -1)
                fonts.files.append(path);
        }
    }
}

void ApplicationTheme::loadGuiTheme()
{
    // Null for a console or plain QGuiApplication, which has no widgets to style; setTheme then
    // still goes on to the colour schemes.
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!application)
        return;
    // Reads the theme's palette from the sheet's rule for it.
    ApplicationPalette palette;
    QString sheet;
    QFile file(themeFilePath(current_, QStringLiteral("gui.theme")));
    if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&file);
        stream.setCodec("UTF-8");
        sheet = GuiStyleSheet::fillPlaceholders(stream.readAll(), QDir::fromNativeSeparators(AppPaths::applicationFolder()),
                                                QApplication::font("QMenu").family());
        // No screen is given, so the one sheet for the whole application follows the primary
        // screen. At 96 dpi the scale is exactly 1 and the text stays as it is; at 120 dpi lengths
        // are rescaled by 1.25.
        const double scale = scaleFactor(nullptr);
        if (std::abs(scale - 1.0) > std::numeric_limits<double>::epsilon())
            sheet = GuiStyleSheet::rescaleLengths(sheet, scale);
    }
    // The palette goes in before the sheet: the sheet's polish of each open
    // widget fixes the colours the sheet leaves alone at what the application
    // palette holds then. Installed after, open windows kept the old theme's
    // text colours on the new backgrounds.
    palette.setStyleSheet(sheet);
    palette.applyStyleSheet();
    application->setStyleSheet(sheet);
    saveGuiThemeOption();
}

void ApplicationTheme::saveGuiThemeOption()
{
    if (SuperApplication* application = superApp(); application && globalConfig())
        application->setOption("application.themeGui", current_, true);
}

void ApplicationTheme::saveTextThemeOption()
{
    if (SuperApplication* application = superApp(); application && globalConfig())
        application->setOption("application.themeText", current_, true);
}

// 96 dpi counts as 1.0, so 144 dpi gives 1.5.
double ApplicationTheme::screenScale(double logicalDpi)
{
    return logicalDpi / 96.0;
}

// Cuts off the fraction: a scale of 1.25 gives 20 pixels, and 1.1 gives 17 from 17.6.
int ApplicationTheme::iconSide(double scale)
{
    return int(16.0 * scale);
}

double ApplicationTheme::scaleFactor(QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // The recorded scale comes first because the screen's scheme was set up with it. After a dpi
    // change both stay in step until the record is purged.
    if (const ThemeScreen* record = recordOf(screen); record && record->scale != 0)
        return record->scale;
    if (!screen)
        return 1.0;
    return screenScale(screen->logicalDotsPerInch());
}

double ApplicationTheme::scaled(QWidget* widget, double length)
{
    return scaleFactor(screenOfWidget(widget)) * length;
}

QSize ApplicationTheme::iconSize(QWidget* widget)
{
    const int side = iconSide(scaleFactor(screenOfWidget(widget)));
    return QSize(side, side);
}

QScreen* ApplicationTheme::screenOfWindow(AbstractMainWindow* window) const
{
    QScreen* screen = nullptr;
    if (window) {
        QWindow* handle = window->windowHandle();
        if (!handle) {
            // A widget has no window handle before its native window exists; asking for winId()
            // forces Qt to create it.
            window->winId();
            handle = window->windowHandle();
        }
        if (handle)
            screen = handle->screen();
    }
    return screen ? screen : QGuiApplication::primaryScreen();
}

QScreen* ApplicationTheme::screenOfWidget(QWidget* widget) const
{
    return screenOfWindow(mainWindowOf(widget));
}

ThemeScreen* ApplicationTheme::recordOf(QScreen* screen)
{
    if (!screen)
        return nullptr;
    for (const std::unique_ptr<ThemeScreen>& record : screens_) {
        if (record->screen == screen)
            return record.get();
    }
    return nullptr;
}

// The scheme belongs to its screen's record and is shared by the windows on that screen. Do not
// keep the pointer: a theme switch, a font option or a screen change destroys it. Null means no
// window, no screen or no scheme from the factory.
ThemeColorScheme* ApplicationTheme::colorScheme(AbstractMainWindow* window)
{
    if (!window) {
        if (SuperApplication* application = superApp())
            window = application->activeWindow();
        if (!window)
            return nullptr;
    }
    QScreen* screen = screenOfWindow(window);
    if (!screen)
        return nullptr;
    if (ThemeScreen* record = recordOf(screen); record && record->scheme)
        return record->scheme.get();
    return createScheme(screen, window);
}

ThemeColorScheme* ApplicationTheme::createScheme(QScreen* screen, AbstractMainWindow* window)
{
    if (!schemeFactory_)
        return nullptr;
    std::unique_ptr<ThemeColorScheme> scheme = schemeFactory_(window);
    if (!scheme)
        return nullptr;
    const double charSpacing = CGlobalConfig::setting("text.charSpaceFactor").toDouble();
    const int zoom = CGlobalConfig::setting("text.zoomFactor").toInt();
    scheme->load(themeFilePath(current_, QStringLiteral("scheme.theme")));
    scheme->setCharSpacing(charSpacing);
    scheme->setZoom(zoom, false);

    // Connections to lambdas cannot be made unique, so the old ones are removed first; otherwise
    // each new scheme for this screen would add another pair.
    disconnect(screen, nullptr, this, nullptr);
    connect(screen, &QScreen::geometryChanged, this, [this, screen] { onScreenChanged(screen); });
    connect(screen, &QScreen::logicalDotsPerInchChanged, this, [this, screen] { onScreenChanged(screen); });
    if (SuperApplication* application = superApp())
        connect(application, &SuperApplication::optionChanged, this, &ApplicationTheme::onOptionChanged, Qt::UniqueConnection);
    if (QCoreApplication::instance()) {
        // A queued connection has to store the signal's QScreen* argument, so its type must be
        // registered even though the slot takes none.
        qRegisterMetaType<QScreen*>();
        connect(qApp, &QGuiApplication::screenRemoved, this, &ApplicationTheme::onScreenRemoved,
                Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    }

    auto record = std::make_unique<ThemeScreen>();
    record->screen = screen;
    record->scale = screenScale(screen->logicalDotsPerInch());
    scheme->setScale(record->scale);
    record->scheme = std::move(scheme);
    // The records sit behind unique_ptr, so growth of the vector moves only the pointers and
    // schemes handed out earlier stay where they are.
    screens_.push_back(std::move(record));
    return screens_.back()->scheme.get();
}

void ApplicationTheme::reloadColorSchemes()
{
    screens_.clear();
    if (SuperApplication* application = superApp()) {
        const QList<AbstractMainWindow*> windows = application->windows();
        for (AbstractMainWindow* window : windows) {
            QScreen* screen = screenOfWindow(window);
            const ThemeScreen* record = recordOf(screen);
            // Windows that share a screen share its scheme, so only the first of them creates one.
            if (screen && !(record && record->scheme))
                createScheme(screen, window);
        }
    }
    saveTextThemeOption();
}

void ApplicationTheme::onScreenChanged(QScreen* screen)
{
    // There may be no record, because clearing screens_ does not disconnect the screens.
    if (ThemeScreen* record = recordOf(screen))
        record->dirty = true;
    screenTimer_->start();
}

void ApplicationTheme::purgeDirtyScreens()
{
    const QList<QScreen*> present = QGuiApplication::screens();
    // Runs from the back so that erasing an entry does not shift those still to be visited.
    for (size_t i = screens_.size(); i-- > 0;) {
        if (!screens_[i]->dirty)
            continue;
        // A screen that is gone may have been deleted, so its pointer is only compared until it is
        // known to be present. The record is not rebuilt here; the next colorScheme call does that
        // with the new dpi.
        if (present.contains(screens_[i]->screen))
            disconnect(screens_[i]->screen, nullptr, this, nullptr);
        screens_.erase(screens_.begin() + std::ptrdiff_t(i));
    }
    saveGuiThemeOption();
    saveTextThemeOption();
}

// Runs queued, after Qt has dealt with the removal, and finds stale records by comparing pointers
// with the current screens, without touching the removed one.
void ApplicationTheme::onScreenRemoved()
{
    const QList<QScreen*> present = QGuiApplication::screens();
    bool removed = false;
    for (size_t i = screens_.size(); i-- > 0;) {
        if (present.contains(screens_[i]->screen))
            continue;
        screens_.erase(screens_.begin() + std::ptrdiff_t(i));
        removed = true;
    }
    if (removed) {
        saveGuiThemeOption();
        saveTextThemeOption();
    }
}

void ApplicationTheme::onOptionChanged(const QByteArray& key, const QVariant& value)
{
    if (!value.isValid())
        return;
    const auto effect = optionEffects().constFind(key);
    if (effect == optionEffects().constEnd())
        return;
    if (*effect == OptionEffect::Reload) {
        reloadColorSchemes();
        return;
    }
    const float spacing = value.toFloat();
    // Both ends are allowed: 0 and 2 are applied, while 2.5 is ignored and leaves the old spacing.
    if (spacing >= 0 && spacing <= 2) {
        for (const std::unique_ptr<ThemeScreen>& record : screens_) {
            if (record->scheme)
                record->scheme->setCharSpacing(spacing);
        }
    }
}

QIcon ApplicationTheme::icon(const QString& name, const QString& colour)
{
    if (name.isEmpty())
        return QIcon();
    const QByteArray key = name.toUtf8();
    auto cached = icons_.constFind(key);
    // A name that leads to no file is cached as a null icon too, so the disk is not searched again
    // until the caches are cleared.
    if (cached == icons_.constEnd()) {
        QIcon made;
        if (name.contains(QStringLiteral("::")) || name.toLower().endsWith(QStringLiteral(".svg")))
            made = QIcon(new SvgIconEngine(name));
        else if (QFile::exists(name))
            made = QIcon(name);
        cached = icons_.insert(key, made);
    }
    const QIcon icon = *cached;
    // Tinting works on the cached plain icon and its result is not stored, so one entry serves
    // every colour. Text that is not a valid colour leaves the icon untinted.
    if (!icon.isNull() && QColor::isValidColor(colour))
        return IconRenderer::tint(icon, QColor(colour));
    return icon;
}

QIcon ApplicationTheme::standardIcon(QStyle::StandardPixmap pixmap)
{
    auto cached = standardIcons_.constFind(int(pixmap));
    if (cached != standardIcons_.constEnd())
        return *cached;
    QIcon icon;
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        icon = QApplication::style()->standardIcon(pixmap);
    standardIcons_.insert(int(pixmap), icon);
    return icon;
}

QStringList ApplicationTheme::iconNames(const QString& name)
{
    const ParsedIconName parsed = parseIconName(name);
    QSvgRenderer* renderer = rendererFor(parsed);
    if (!renderer || !renderer->isValid())
        return {};
    QFile file(parsed.file);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList names;
    // An id found in the text counts only if the renderer knows it too, so the names returned can
    // be drawn.
    for (const QString& id : SvgText::elementIds(file.readAll())) {
        if (renderer->elementExists(id))
            names.append(id);
    }
    return names;
}

// "tools::save" gives group "tools", element "save" and images/tools.svg of the current theme, or
// else of "default". An absolute path without "::" is both file and group, with no element. An
// empty file in the result means that nothing was found.
ParsedIconName ApplicationTheme::parseIconName(const QString& name) const
{
    ParsedIconName parsed;
    const QString separator = QStringLiteral("::");
    if (!name.contains(separator) && QDir::isAbsolutePath(name)) {
        parsed.file = QDir::fromNativeSeparators(name);
        parsed.group = parsed.file;
    } else {
        const QStringList parts = name.split(separator);
        parsed.group = parts.value(0);
        parsed.element = parts.value(1);
        const QString relative = QStringLiteral("images/%1.svg").arg(parsed.group);
        parsed.file = themeFilePath(current_, relative);
        if (!QFileInfo::exists(parsed.file))
            parsed.file = themeFilePath(QStringLiteral("default"), relative);
    }
    if (!QFileInfo::exists(parsed.file))
        parsed.file.clear();
    return parsed;
}

// The cache owns the renderer, so use the pointer at once and do not store it. Null means no file;
// an unreadable file gives a renderer that is not valid, which is why callers check isValid() as
// well.
QSvgRenderer* ApplicationTheme::rendererFor(const ParsedIconName& parsed)
{
    const QByteArray key = parsed.group.toUtf8();
    const auto cached = renderers_.find(key);
    if (cached != renderers_.end())
        return cached->second.get();
    if (parsed.file.isEmpty())
        return nullptr;

    // Relative references inside the file resolve against this folder. They are
    // made absolute in the text rather than by changing the current directory,
    // which other threads rely on.
    QString base;
    if (parsed.element.isEmpty()) {
        base = QFileInfo(parsed.file).absolutePath();
    } else {
        const QString themeFolder = themeFilePath(current_, QString());
        base = QFileInfo::exists(themeFolder + QStringLiteral("icon.theme"))
            ? themeFolder
            : themeFilePath(QStringLiteral("default"), QStringLiteral("images/"));
    }
    QFile file(parsed.file);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    auto renderer = std::make_unique<QSvgRenderer>(SvgText::resolveReferences(bytes, base));
    QSvgRenderer* made = renderer.get();
    renderers_.emplace(key, std::move(renderer));
    // A running timer is not restarted, so steady use cannot put off the purge: renderers made at
    // 0 and 10 seconds both go at 15.
    if (!rendererPurgeTimer_->isActive())
        rendererPurgeTimer_->start(rendererLifetimeMs);
    return made;
}

QIcon ApplicationTheme::renderIcon(const QString& name, const QSize& size)
{
    const ParsedIconName parsed = parseIconName(name);
    QSvgRenderer* renderer = rendererFor(parsed);
    if (!renderer || !renderer->isValid())
        return QIcon();
    // An element missing from the file gives a null icon; a name without an element skips this
    // test.
    if (!parsed.element.isEmpty() && !renderer->elementExists(parsed.element))
        return QIcon();
    return IconRenderer::render(*renderer, parsed.element, size);
}
