/*
 * Builds the styles of one screen from a JSON scheme file and hands them out by name, by scope
 * names or by terminal attributes. A load empties the scheme, reads the named styles and then the
 * scope entries, settles the default style, lets the others inherit from it and last applies the
 * zoom. The name map owns the styles, except the attribute styles and those of entries whose name
 * was taken; other pointers are borrowed from these owners. Zoom and spacing outlive a load, so
 * new styles are given them again.
 */
#include "lang/grammar/ColorScheme.h"

#include "app/CGlobalConfig.h"
#include "app/JsonFile.h"
#include "lang/grammar/ScopeSelector.h"
#include "lang/grammar/StyleEntryReader.h"
#include "text/layout/CharMetrics.h"
#include "text/layout/TextStyle.h"

#include <QStringList>

#include <json/value.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

const QByteArray ColorScheme::DefaultStyleName = QByteArrayLiteral("text.default");

namespace {

// Nameless scope entries are numbered over the whole run, so that the names
// never collide, not even between the schemes of two screens.
std::atomic<uint64_t> namelessEntries{0};

// A missing member gives a shared null value instead of a null pointer, so lookups can be chained
// without tests. A found member is a reference into the object, which must outlive it.
const Json::Value& memberOf(const Json::Value& object, const char* name)
{
    static const Json::Value none;
    // find accepts only an object or null, so other kinds are turned away first.
    if (!object.isObject())
        return none;
    const Json::Value* found = object.find(name, name + std::strlen(name));
    return found ? *found : none;
}

// Missing, null, an empty string, array or object.
bool isEmptyValue(const Json::Value& value)
{
    // Json::Value::empty is false for a string, even for "", so strings are tested by their text.
    // Numbers and booleans count as filled, 0 and false included.
    if (value.isString())
        return value.asString().empty();
    return value.empty();
}

QByteArray nameOf(const Json::Value& item)
{
    const Json::Value& name = memberOf(item, "name");
    // asString would throw for an array or object. A number is converted, so 5 gives the name "5".
    if (name.isArray() || name.isObject() || name.isNull())
        return QByteArray();
    return QByteArray::fromStdString(name.asString());
}

// A string as it stands; an array's strings as alternatives. Any other kind
// gives no selector at all.
QByteArray selectorTextOf(const Json::Value& scope)
{
    if (scope.isString())
        return QByteArray::fromStdString(scope.asString());
    if (!scope.isArray())
        return QByteArray();
    // ["a", 3, "b"] becomes "a,b": the number is skipped.
    QByteArrayList parts;
    for (const Json::Value& part : scope) {
        if (part.isString())
            parts.append(QByteArray::fromStdString(part.asString()));
    }
    return parts.join(',');
}

} // namespace

ColorScheme::ColorScheme(QWidget* paintWidget)
    : paintWidget_(paintWidget)
    , hadPaintWidget_(paintWidget != nullptr)
{
}

ColorScheme::~ColorScheme()
{
    clear();
}

// Visits a style once, since an entry fills ownStyle only when the name map does not hold its
// style. The method is const, yet the visitor may change the styles, because the owning pointers
// pass no constness on.
template <typename Visit>
void ColorScheme::forEachStyle(Visit visit) const
{
    for (const auto& named : stylesByName_)
        visit(*named.second);
    for (const auto& attribute : attributeStyles_)
        visit(*attribute.second);
    // Entries whose name was taken by an earlier style still colour text, so
    // they follow zoom and spacing like the rest.
    for (const ColorSchemeEntry& entry : entries_) {
        if (entry.ownStyle)
            visit(*entry.ownStyle);
    }
}

QPaintDevice* ColorScheme::paintDevice()
{
    // The QPointer turns null by itself when the widget is destroyed. The first call after that
    // takes the dead device out of the existing styles, and the flag keeps this from being
    // repeated. Call it before anything remeasures them.
    if (hadPaintWidget_ && !paintWidget_) {
        hadPaintWidget_ = false;
        forEachStyle([](TextStyle& style) { style.setPaintDevice(nullptr); });
    }
    return paintWidget_.data();
}

// The borrowed pointers are reset together with their owners. Their being null is also what makes
// readTextSettings and attributeBaseStyle build new styles afterwards.
void ColorScheme::clear()
{
    entries_.clear();
    defaultStyle_ = nullptr;
    stylesByName_.clear();
    attributeBaseStyle_ = nullptr;
    attributeStyles_.clear();
}

std::unique_ptr<TextStyle> ColorScheme::readStyle(const Json::Value& object) const
{
    return readStyleEntry(object, paintWidget_.data(), charSpacing_);
}

bool ColorScheme::load(const QString& path)
{
    clear();
    paintDevice();

    Json::Value root;
    bool read = false;
    try {
        read = readJsonFile(path, root);
    } catch (const std::exception&) {
        // The reader refuses nesting past its depth limit by throwing; such a
        // file is as unreadable as a malformed one.
        root = Json::Value();
    }
    if (read && root.isObject()) {
        readStyles(root);
        readScopes(root);
    }

    // This has to follow the readers, which may have supplied "text.default", and precede the
    // merging, which needs defaultStyle_.
    readTextSettings();
    // Entry styles held by the name map are merged with the named styles below.
    for (ColorSchemeEntry& entry : entries_) {
        if (entry.ownStyle)
            entry.style->mergeFrom(defaultStyle_);
    }
    for (auto& named : stylesByName_) {
        if (named.second.get() != defaultStyle_)
            named.second->mergeFrom(defaultStyle_);
    }
    // The default style is the root of inheritance: it reports nothing as its own.
    defaultStyle_->resetInheritMask();

    // Made before the zoom step, so that the zoom reaches this style too.
    attributeBaseStyle();
    // The step must be forced: zoom_ has not changed, but the styles just read have not been
    // zoomed yet.
    setZoom(zoom_, true);
    return read;
}

void ColorScheme::readStyles(const Json::Value& root)
{
    const Json::Value& styles = memberOf(root, "styles");
    if (!styles.isArray())
        return;
    for (const Json::Value& item : styles) {
        const QByteArray name = nameOf(item);
        // The first style of a name wins; later ones are skipped.
        if (name.isEmpty() || stylesByName_.count(name))
            continue;
        stylesByName_.emplace(name, readStyle(memberOf(item, "style")));
    }
}

// Runs after readStyles, so that a named style keeps its name when a scope entry uses the same
// one.
void ColorScheme::readScopes(const Json::Value& root)
{
    const Json::Value& scopes = memberOf(root, "scopes");
    if (!scopes.isArray())
        return;
    for (const Json::Value& item : scopes) {
        const Json::Value& scope = memberOf(item, "scope");
        const Json::Value& styleObject = memberOf(item, "style");
        if (isEmptyValue(scope) || isEmptyValue(styleObject))
            continue;

        ColorSchemeEntry entry;
        entry.name = nameOf(item);
        // The counter is raised before use, so the first nameless entry of the run is "^1".
        if (entry.name.isEmpty())
            entry.name = '^' + QByteArray::number(qulonglong(++namelessEntries));
        const QByteArray selectorText = selectorTextOf(scope);
        if (!selectorText.isEmpty())
            entry.selector = std::make_unique<ScopeSelector>(selectorText);

        std::unique_ptr<TextStyle> style = readStyle(styleObject);
        // The address is taken before the move and stays valid, because only the ownership moves,
        // not the style.
        entry.style = style.get();
        // With two entries named "comment", the first style goes into the map and the second into
        // ownStyle. findStyle then sees only the first, while scope matching can still choose
        // either.
        if (stylesByName_.count(entry.name))
            entry.ownStyle = std::move(style);
        else
            stylesByName_.emplace(entry.name, std::move(style));
        entries_.push_back(std::move(entry));
    }
}

TextStyle* ColorScheme::readTextSettings()
{
    // Once made, the default style is returned as it is; changed settings show only after a clear
    // or load.
    if (defaultStyle_)
        return defaultStyle_;

    // With this setting on, a "text.default" from the scheme keeps its own font. A default style
    // made here takes the user's settings regardless, as it has no theme font to prefer.
    const bool preferThemeFonts = CGlobalConfig::setting("text.preferThemeFonts").toBool();
    bool applySettings = !preferThemeFonts;
    auto found = stylesByName_.find(DefaultStyleName);
    if (found == stylesByName_.end()) {
        found = stylesByName_.emplace(DefaultStyleName, std::make_unique<TextStyle>(paintDevice(), charSpacing_)).first;
        applySettings = true;
    }
    defaultStyle_ = found->second.get();

    if (applySettings) {
        const int weight = CGlobalConfig::setting("text.fontWeight").toInt();
        const int size = CGlobalConfig::setting("text.fontSize").toInt();
        // Blank families are left out: "A", "", "B", "" gives "A,B". If all four are blank, the
        // style keeps the family it has.
        QStringList families;
        for (const char* key : {"text.fontFamily1", "text.fontFamily2", "text.fontFamily3", "text.fontFamily4"}) {
            const QString family = CGlobalConfig::setting(key).toString().trimmed();
            if (!family.isEmpty())
                families.append(family);
        }
        const QString family = families.join(QLatin1Char(','));
        if (!family.isEmpty())
            defaultStyle_->setFontFamily(family);
        defaultStyle_->setWeight(weight);
        defaultStyle_->setPointSize(size);
    }
    defaultStyle_->rebuildMetrics();
    return defaultStyle_;
}

TextStyle* ColorScheme::findStyle(const QByteArray& name) const
{
    const auto found = stylesByName_.find(name);
    return found == stylesByName_.end() ? nullptr : found->second.get();
}

TextStyle* ColorScheme::findStyleIgnoringCase(const QByteArray& name) const
{
    if (TextStyle* style = findStyle(name))
        return style;
    for (const auto& named : stylesByName_) {
        if (named.first.compare(name, Qt::CaseInsensitive) == 0)
            return named.second.get();
    }
    return nullptr;
}

TextStyle* ColorScheme::findStyleOrDefault(const QByteArray& name) const
{
    TextStyle* style = findStyle(name);
    // Null only while no default style has been made.
    return style ? style : defaultStyle_;
}

// Searches by identity, not by content. A style outside the name map, such as an attribute style,
// is reported under the default name.
QByteArray ColorScheme::styleName(const TextStyle* style) const
{
    for (const auto& named : stylesByName_) {
        if (named.second.get() == style)
            return named.first;
    }
    return DefaultStyleName;
}

TextStyle* ColorScheme::styleForScopeNames(const QByteArray& scopeNames) const
{
    // Starting at -1 lets an entry without selector, which scores 0, win when nothing better
    // matches, while a negative score never does. Scores of -1, 0, 5 and 5 choose the third entry,
    // since the fourth is not greater.
    int32_t bestScore = -1;
    TextStyle* best = nullptr;
    for (const ColorSchemeEntry& entry : entries_) {
        const int32_t score = entry.selector ? matchScopeSelector(entry.selector.get(), scopeNames) : 0;
        if (score > bestScore) {
            bestScore = score;
            best = entry.style;
        }
    }
    return best;
}

// Looks at the default style and the scope entries only; styles from "styles" that no entry uses
// do not count.
bool ColorScheme::scopeStylesUse(uint8_t decorationStyle) const
{
    if (defaultStyle_ && defaultStyle_->decorationStyle() == decorationStyle)
        return true;
    return std::any_of(entries_.begin(), entries_.end(), [decorationStyle](const ColorSchemeEntry& entry) {
        return entry.style && entry.style->decorationStyle() == decorationStyle;
    });
}

TextStyle* ColorScheme::attributeBaseStyle()
{
    // styleForAttributes sees attributeBaseStyle_ still null during this call and therefore falls
    // back to the default style, so the two methods do not recurse.
    if (!attributeBaseStyle_)
        attributeBaseStyle_ = styleForAttributes(0);
    return attributeBaseStyle_;
}

TextStyle* ColorScheme::styleForAttributes(uint64_t attributes)
{
    const uint8_t variant = attributes & 0x3;
    const bool bold = attributes & (1u << 2);
    const bool italic = attributes & (1u << 4);
    const bool wide = attributes & (1u << 11);
    // Packs the five bits that matter into 0..31, so words differing elsewhere share a style. For
    // 0x16 the variant is 2 with bold and italic set: 16 + 4 + 2 gives key 22.
    const uint8_t key = uint8_t(variant << 3 | uint8_t(bold) << 2 | uint8_t(italic) << 1 | uint8_t(wide));

    const auto found = attributeStyles_.find(key);
    if (found != attributeStyles_.end())
        return found->second.get();

    // Variant 2 looks for "text.default.2". If the scheme lacks it, the attribute base style
    // serves, and before that exists the default style.
    QByteArray baseName = DefaultStyleName;
    if (variant != 0)
        baseName += '.' + QByteArray::number(variant);
    const TextStyle* base = findStyle(baseName);
    if (!base)
        base = attributeBaseStyle_;
    if (!base)
        base = readTextSettings();

    // Works on a copy, so the named style keeps its own face.
    auto style = std::make_unique<TextStyle>(paintDevice(), charSpacing_);
    style->assignFrom(*base);

    if (bold) {
        // The bold face is used only where it keeps the character width, so
        // that a grid of terminal cells never shifts.
        style->setWeight(QFont::Normal);
        const double normalWidth = style->averageWidth();
        style->setWeight(QFont::Bold);
        // Widths of 8.0 and 8.0 keep the bold face; 8.0 and 8.5 go back to normal weight.
        if (std::fabs(style->averageWidth() - normalWidth) > DBL_EPSILON)
            style->setWeight(QFont::Normal);
    }
    // Slant and stretch are set either way and so override the base style, whereas its weight
    // stays unless bold was asked for.
    style->setFontStyle(italic ? QFont::StyleItalic : QFont::StyleNormal);
    style->setStretch(wide ? QFont::UltraExpanded : QFont::Unstretched);

    TextStyle* made = style.get();
    attributeStyles_.emplace(key, std::move(style));
    return made;
}

QColor ColorScheme::backgroundColor(int contentKind) const
{
    if (contentKind == 2) {
        const TextStyle* style = findStyleOrDefault(terminalBackgroundName_);
        if (!style)
            return QColor(Qt::white);
        // Reverse video takes the text colour as background, for the terminal kind only.
        return reverseVideo_ ? style->foreground(0) : style->background(0);
    }
    const TextStyle* style = findStyleOrDefault(otherBackgroundName_);
    return style ? style->background(0) : QColor(Qt::white);
}

// The name is not checked here; backgroundColor falls back to the default style if it is unknown.
void ColorScheme::setBackgroundStyleName(int contentKind, const QByteArray& name)
{
    if (contentKind == 2)
        terminalBackgroundName_ = name;
    else
        otherBackgroundName_ = name;
}

bool ColorScheme::setZoom(int zoom, bool force)
{
    if (zoom == zoom_ && !force)
        return false;
    // One fitting style is enough. With base sizes 10 and 14, a zoom of 60 is accepted because 70
    // fits, though 74 does not; a zoom of -15 is refused and leaves zoom_ as it was.
    bool fits = false;
    for (const auto& named : stylesByName_) {
        // The sum is formed in 64 bits, so an extreme zoom cannot overflow. It starts from the
        // base size, so successive zooms do not add up.
        const int64_t size = int64_t(named.second->basePointSize()) + zoom;
        if (size >= TextStyle::MinimumPointSize && size <= TextStyle::MaximumPointSize) {
            fits = true;
            break;
        }
    }
    if (!fits)
        return false;
    zoom_ = zoom;
    paintDevice();
    forEachStyle([zoom](TextStyle& style) { style.zoom(zoom); });
    return true;
}

void ColorScheme::setCharSpacing(double spacing)
{
    if (spacing == charSpacing_)
        return;
    // Kept as well as applied, because styles made later are constructed with it.
    charSpacing_ = spacing;
    paintDevice();
    forEachStyle([spacing](TextStyle& style) { style.setCharSpacing(spacing); });
}

// Attribute styles are made on demand, so their maximum covers those made so far and can grow. The
// result is 0 when there are none.
double ColorScheme::maxCharWidth(bool attributeStyles) const
{
    double widest = 0.0;
    if (attributeStyles) {
        for (const auto& attribute : attributeStyles_)
            widest = std::max(widest, attribute.second->maxWidth());
    } else {
        for (const auto& named : stylesByName_)
            widest = std::max(widest, named.second->maxWidth());
    }
    return widest;
}

// Gives 0 while the style asked for does not exist, so a caller that divides by the width must
// check.
double ColorScheme::averageCharWidth(bool attributeBase) const
{
    const TextStyle* style = attributeBase ? attributeBaseStyle_ : defaultStyle_;
    return style ? style->averageWidth() : 0.0;
}

double ColorScheme::spaceWidth(bool attributeBase) const
{
    const TextStyle* style = attributeBase ? attributeBaseStyle_ : defaultStyle_;
    return style ? style->charWidth(' ') : 0.0;
}

double ColorScheme::maxAscent() const
{
    // The floor of 1 keeps a line height usable even when no style exists.
    double highest = 1.0;
    for (const auto& named : stylesByName_)
        highest = std::max(highest, named.second->ascent());
    return highest;
}

double ColorScheme::maxDescent() const
{
    // Descents count as positive lengths, so the deepest one is the maximum.
    double lowest = 1.0;
    for (const auto& named : stylesByName_)
        lowest = std::max(lowest, named.second->descent());
    return lowest;
}
