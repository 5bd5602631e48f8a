/*
 * Draws a named theme icon at a requested size and keeps the results for reuse. paint() goes
 * through pixmap(), which answers from the kept pixmaps if one fits and otherwise has the theme
 * render the name and stores the outcome with addPixmap(). The kept pixmaps and the serial belong
 * together: both are renewed when the theme's serial has moved on.
 */
#include "app/SvgIconEngine.h"

#include "app/ApplicationTheme.h"

#include <QPainter>
#include <QSvgRenderer>

SvgIconEngine::SvgIconEngine(const QString& name)
    : name_(name)
{
}

SvgIconEngine::~SvgIconEngine() = default;

quint8 SvgIconEngine::keyOf(QIcon::Mode mode, QIcon::State state)
{
    // Disabled (1) with Off (1) gives 0x11.
    return quint8((int(mode) & 0x0f) | ((int(state) & 0x0f) << 4));
}

SvgIconEngine::Rendered* SvgIconEngine::find(quint8 key)
{
    // The pointer leads into the vector, so it holds only until an entry is added or the vector is
    // cleared.
    for (Rendered& rendered : rendered_) {
        if (rendered.key == key)
            return &rendered;
    }
    return nullptr;
}

void SvgIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    const QPixmap drawn = pixmap(rect.size(), mode, state);
    if (!drawn.isNull())
        painter->drawPixmap(rect, drawn);
}

QPixmap SvgIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    ApplicationTheme* theme = ApplicationTheme::instance();
    if (!theme)
        return QPixmap();
    if (serial_ != theme->themeSerial()) {
        rendered_.clear();
        serial_ = theme->themeSerial();
    }
    const quint8 key = keyOf(mode, state);
    if (const Rendered* stored = find(key)) {
        const QSize have = stored->pixmap.size();
        // A kept 32x32 pixmap serves requests from 17 to 35 pixels: 16 fails because 32 is not
        // less than 2 * 16, and 36 exceeds 35.2. A request outside the range renders anew and
        // replaces the kept one.
        if (size.width() <= 1.1 * have.width() && size.height() <= 1.1 * have.height()
            && have.width() < 2 * size.width() && have.height() < 2 * size.height()) {
            if (have.width() > size.width())
                return stored->pixmap.scaledToWidth(size.width(), Qt::SmoothTransformation);
            return stored->pixmap;
        }
    }
    const QIcon large = theme->renderIcon(name_, QSize(1024, 1024));
    if (large.isNull())
        return QPixmap();
    const QPixmap scaled = large.pixmap(size, mode, state);
    if (!scaled.isNull())
        addPixmap(scaled, mode, state);
    return scaled;
}

void SvgIconEngine::addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state)
{
    // Needed for pixmaps added from outside pixmap(): with the old serial left in place, the next
    // pixmap() call would discard the one just added.
    if (const ApplicationTheme* theme = ApplicationTheme::instance(); theme && serial_ != theme->themeSerial()) {
        rendered_.clear();
        serial_ = theme->themeSerial();
    }
    const quint8 key = keyOf(mode, state);
    if (Rendered* stored = find(key))
        stored->pixmap = pixmap;
    else
        rendered_.append({key, pixmap});
}

QIconEngine* SvgIconEngine::clone() const
{
    // The serial goes along with the pixmaps, or the copy could take them for another theme's and
    // drop them.
    auto* copy = new SvgIconEngine(name_);
    copy->rendered_ = rendered_;
    copy->serial_ = serial_;
    return copy;
}

void SvgIconEngine::virtual_hook(int id, void* data)
{
    // Qt passes a bool to fill in here. The answer comes from the SVG renderer without drawing
    // anything; a name with no element part needs only a valid renderer.
    if (id == QIconEngine::IsNullHook) {
        bool null = true;
        if (ApplicationTheme* theme = ApplicationTheme::instance()) {
            const ParsedIconName parsed = theme->parseIconName(name_);
            const QSvgRenderer* renderer = theme->rendererFor(parsed);
            null = !renderer || !renderer->isValid()
                || (!parsed.element.isEmpty() && !renderer->elementExists(parsed.element));
        }
        *static_cast<bool*>(data) = null;
        return;
    }
    QIconEngine::virtual_hook(id, data);
}
