/*
 * Translates a motion unit's textual name into its numeric constant. fromName lowers a copy of the
 * name and looks it up in a hash shared by all calls; the caller's array stays unchanged.
 */
#include "text/editor/MotionUnit.h"

#include <QByteArray>
#include <QHash>

namespace {

const QHash<QByteArray, int32_t>& nameTable()
{
    // Built on the first call and only read afterwards. Keys must be lower case and without
    // separators, or a lookup can never reach them: "WordStart" matches, "word-start" does not.
    static const QHash<QByteArray, int32_t> table{
        {"char", MotionUnit::Char},
        {"wordstart", MotionUnit::WordStart},
        {"wordend", MotionUnit::WordEnd},
        {"wordpart", MotionUnit::WordPart},
        {"segmentend", MotionUnit::SegmentEnd},
        {"segmentstart", MotionUnit::SegmentStart},
        {"line", MotionUnit::Line},
        {"linehome", MotionUnit::LineHome},
        {"linestart", MotionUnit::LineStart},
        {"lineend", MotionUnit::LineEnd},
        {"page", MotionUnit::Page},
        {"stutteredpage", MotionUnit::StutteredPage},
        {"paragraph", MotionUnit::Paragraph},
        {"paragraphcolumn", MotionUnit::ParagraphColumn},
        {"fold", MotionUnit::Fold},
        {"indentation", MotionUnit::Indentation},
        {"pair", MotionUnit::Pair},
        {"pairstart", MotionUnit::PairStart},
        {"pairend", MotionUnit::PairEnd},
        {"scope", MotionUnit::Scope},
        {"documentstart", MotionUnit::DocumentStart},
        {"documentend", MotionUnit::DocumentEnd},
    };
    return table;
}

} // namespace

int32_t MotionUnit::fromName(const QByteArray& name)
{
    // Only ASCII letters are lowered: the names are ASCII, and a locale's
    // rules must not turn some other byte into one of them.
    QByteArray lowered = name;
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    // An unknown or empty name yields None, so callers can test for that value.
    return nameTable().value(lowered, None);
}
