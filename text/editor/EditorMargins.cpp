// The named margins left of the text: adding, moving, configuring, hiding
// and removing them by name, describing one as a map, and which one lies
// under an x coordinate. The records themselves live in the view style.
#include "text/editor/Editor.h"

#include "app/Tovik.h"
#include "text/layout/LayoutColorScheme.h"
#include "text/layout/ViewMargin.h"
#include "text/layout/ViewStyle.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace {

// Indexed by the margin type's value, so the order here must follow the Tovik margin constants
// from blank to timestamp. Slot 0 is no type and is never looked up.
const char* const kTypeNames[] = {nullptr, "blank", "fold", "number", "symbol", "text", "timestamp"};

int32_t typeOfName(const QString& text)
{
    // Type names match in any letter case, unlike the border and alignment names below. An unknown
    // name makes a symbol margin.
    const QString lower = text.toLower();
    for (int32_t type = Tovik::MarginBlank; type <= Tovik::MarginTimestamp; ++type)
        if (lower == QLatin1String(kTypeNames[type]))
            return type;
    return Tovik::MarginSymbol;
}

int32_t borderOfName(const QString& text)
{
    if (text == QLatin1String("dots"))
        return ViewMargin::DotsBorder;
    if (text == QLatin1String("line"))
        return ViewMargin::LineBorder;
    // Any other text, including an empty one, takes the border away.
    return ViewMargin::NoBorder;
}

int32_t alignmentOfName(const QString& text)
{
    if (text == QLatin1String("left"))
        return ViewMargin::AlignLeft;
    if (text == QLatin1String("right"))
        return ViewMargin::AlignRight;
    return ViewMargin::AlignCenter;
}

// A pixel size from a map: negative counts as 0; the scaled value is clamped
// to what its packed field holds, so it can never reach a neighbouring field.
int32_t scaledSize(const QVariant& value, double scale, int32_t fieldMax)
{
    bool ok = false;
    const qlonglong given = value.toLongLong(&ok);
    if (!ok || given <= 0)
        return 0;
    // The fraction is cut off, not rounded: 7 at a scale of 1.5 is 10.5 and gives 10. The limit is
    // compared while the value is still a double, so a huge number is clamped before it is
    // narrowed to 32 bits.
    const double scaled = std::trunc(static_cast<double>(given) * scale);
    return scaled >= fieldMax ? fieldMax : static_cast<int32_t>(scaled);
}

} // namespace

void Editor::setMargin(const QVariantMap& map)
{
    const QByteArray name = map.value(QStringLiteral("name")).toByteArray();
    // The name is the key by which margins are found again, so a map without one changes nothing.
    if (name.isEmpty())
        return;
    const LayoutColorScheme* scheme = viewStyle_->colorScheme();
    // The scheme's scale acts only as a switch: anything above 1.0, be it 1.25 or 3.0, enlarges
    // sizes by 1.5.
    const double scale = scheme && scheme->scale() > 1.0 ? 1.5 : 1.0;

    std::vector<ViewMargin>& margins = viewStyle_->margins;
    auto found = std::find_if(margins.begin(), margins.end(),
                              [&name](const ViewMargin& margin) { return margin.name == name; });
    ViewMargin* record = found != margins.end() ? &*found : nullptr;

    const QVariant indexValue = map.value(QStringLiteral("index"));
    bool indexOk = false;
    const int index = indexValue.toInt(&indexOk);
    if (indexValue.isValid() && indexOk && index >= 0) {
        // A valid index moves an existing margin or places a new one. The record is copied out
        // first, because erasing shifts its neighbours into its place; for a new name the copy
        // stays a default margin.
        ViewMargin moved;
        if (record) {
            moved = *record;
            margins.erase(found);
        }
        // The index counts in the list without the moved margin: in A, B, C, moving A to 2 leaves
        // B, C and then gives B, C, A. An index past the end appends.
        const size_t at = std::min(static_cast<size_t>(index), margins.size());
        // The pointer is taken again from the insertion, as the erase and insert make the earlier
        // one unusable.
        record = &*margins.insert(margins.begin() + static_cast<std::ptrdiff_t>(at), moved);
    }
    // A new name without a usable index goes to the end, nearest the text.
    if (!record) {
        margins.emplace_back();
        record = &margins.back();
    }

    ViewMargin& margin = *record;
    margin.name = name;
    // Only keys that are present with a valid value change anything.
    const auto given = [&map](const char* key, QVariant* value) {
        *value = map.value(QLatin1String(key));
        return value->isValid();
    };
    QVariant value;
    if (given("visible", &value))
        margin.setVisible(value.toBool());
    if (given("type", &value))
        margin.setType(typeOfName(value.toString()));
    if (given("border", &value))
        margin.setBorder(borderOfName(value.toString()));
    // Any value other than "arrow" chooses the reversed arrow.
    if (given("cursor", &value))
        margin.setCursor(value.toString() == QLatin1String("arrow") ? ViewMargin::ArrowCursor
                                                                     : ViewMargin::ReverseArrowCursor);
    if (given("alignment", &value))
        margin.setAlignment(alignmentOfName(value.toString()));
    if (given("trackChange", &value))
        margin.setTrackChange(value.toBool());
    if (given("trackSelection", &value))
        margin.setTrackSelection(value.toBool());
    // Sizes in the map are unscaled; what is stored is already scaled and clamped to its field.
    if (given("width", &value))
        margin.setWidth(scaledSize(value, scale, ViewMargin::MaxWidth));
    if (given("leftPadding", &value))
        margin.setLeftPadding(scaledSize(value, scale, ViewMargin::MaxPadding));
    if (given("rightPadding", &value))
        margin.setRightPadding(scaledSize(value, scale, ViewMargin::MaxPadding));
    // This comes after the type key, so a margin that has just become a symbol margin is included.
    // The mask is set on every call for such a margin: without a number in the map it becomes all
    // 32 bits, and a number keeps its low 32 bits, so -1 also selects all.
    if (margin.type() == Tovik::MarginSymbol) {
        bool maskOk = false;
        const qlonglong mask = map.value(QStringLiteral("mask")).toLongLong(&maskOk);
        margin.mask = maskOk ? static_cast<uint32_t>(mask) : 0xFFFFFFFFu;
    }

    const int32_t type = margin.type();
    // Derived number widths and the fold highlight are brought up to date only for a margin that
    // is shown.
    if (margin.isShown()) {
        if (type == Tovik::MarginNumber)
            updateNumberMarginWidths();
        else if (type == Tovik::MarginFold)
            updateFoldHighlight(-1, false);
    }
    invalidateStyle();
}

QVariantMap Editor::marginDescription(const QByteArray& name) const
{
    // An unknown name leaves the map empty. The index reported is the place in the full list,
    // hidden margins included, which is how setMargin counts too.
    QVariantMap map;
    const std::vector<ViewMargin>& margins = viewStyle_->margins;
    for (size_t i = 0; i < margins.size(); ++i) {
        const ViewMargin& margin = margins[i];
        if (margin.name != name)
            continue;
        map[QStringLiteral("name")] = QString::fromUtf8(margin.name);
        map[QStringLiteral("index")] = static_cast<int>(i);
        // Hidden margins still report visible: hiding is the hidden-names list's business.
        map[QStringLiteral("visible")] = true;
        map[QStringLiteral("mask")] = margin.mask;
        map[QStringLiteral("trackChange")] = margin.trackChange() ? 1 : 0;
        map[QStringLiteral("trackSelection")] = margin.trackSelection() ? 1 : 0;
        // These are the stored sizes, after scaling: a width given as 20 under the 1.5 factor is
        // reported as 30.
        map[QStringLiteral("width")] = static_cast<uint32_t>(margin.width());
        map[QStringLiteral("leftPadding")] = static_cast<uint32_t>(margin.leftPadding());
        map[QStringLiteral("rightPadding")] = static_cast<uint32_t>(margin.rightPadding());
        const int32_t type = margin.type();
        // The range check keeps the type within the name table; outside it the key is left out.
        if (type >= Tovik::MarginBlank && type <= Tovik::MarginTimestamp)
            map[QStringLiteral("type")] = QString::fromLatin1(kTypeNames[type]);
        // A margin without a border has no border key at all.
        if (margin.border() == ViewMargin::DotsBorder)
            map[QStringLiteral("border")] = QStringLiteral("dots");
        else if (margin.border() == ViewMargin::LineBorder)
            map[QStringLiteral("border")] = QStringLiteral("line");
        if (margin.cursor() == ViewMargin::ArrowCursor)
            map[QStringLiteral("cursor")] = QStringLiteral("arrow");
        else if (margin.cursor() == ViewMargin::ReverseArrowCursor)
            map[QStringLiteral("cursor")] = QStringLiteral("reverseArrow");
        // The order must match the values of the alignment constants, which index this table
        // directly.
        static const char* const alignments[] = {"left", "right", "center"};
        if (margin.alignment() <= ViewMargin::AlignCenter)
            map[QStringLiteral("alignment")] = QString::fromLatin1(alignments[margin.alignment()]);
    }
    return map;
}

QStringList Editor::marginNames() const
{
    QStringList names;
    for (const ViewMargin& margin : viewStyle_->margins)
        if (!margin.name.isEmpty())
            names.append(QString::fromUtf8(margin.name));
    return names;
}

void Editor::setHiddenMargins(const QStringList& names)
{
    // The list replaces the earlier state instead of adding to it: a margin not named becomes
    // visible again, and an empty list shows all. Only margins present now are touched, since the
    // names are not kept here.
    for (ViewMargin& margin : viewStyle_->margins)
        margin.setVisible(!names.contains(QString::fromUtf8(margin.name), Qt::CaseSensitive));
    invalidateStyle();
}

bool Editor::removeMargin(const QByteArray& name)
{
    std::vector<ViewMargin>& margins = viewStyle_->margins;
    // Moves the remaining margins forward in their order; the erase below then cuts off the tail.
    // With no match nothing is redone and the caller gets false.
    const auto end = std::remove_if(margins.begin(), margins.end(),
                                    [&name](const ViewMargin& margin) { return margin.name == name; });
    if (end == margins.end())
        return false;
    margins.erase(end, margins.end());
    invalidateStyle();
    return true;
}

void Editor::clearMargins()
{
    viewStyle_->margins.clear();
    invalidateStyle();
}

void Editor::setMarginTrackChange(bool on)
{
    // Setting the same value again costs no redraw.
    if (marginTrackChange_ == on)
        return;
    marginTrackChange_ = on;
    redrawAll();
}

int32_t Editor::marginTypeAtX(double x) const
{
    double start = 0.0;
    for (const ViewMargin& margin : viewStyle_->margins) {
        // Hidden margins take no room, so those after them move left, just as if they were not in
        // the list.
        if (!margin.isShown())
            continue;
        const double end = start + margin.totalWidth();
        // The left edge belongs to a margin and the right edge to the next one. With total widths
        // of 10 and 20, x = 10 is in the second margin, while x = 30 or a negative x is in none
        // and gives 0.
        if (x >= start && x < end)
            return margin.type();
        start = end;
    }
    return 0;
}
