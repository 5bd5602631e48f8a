#include "text/layout/FixedPitchFamily.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontInfo>
#include <QString>

QString fixedPitchFamily()
{
    const QFont system = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (QFontInfo(system).fixedPitch())
        return system.family();
    const QFontDatabase database;
    for (const QString& family : database.families()) {
        if (!database.isPrivateFamily(family) && database.isFixedPitch(family))
            return family;
    }
    return {};
}

void substituteFixedPitchFamily(const QFont& font)
{
    // Resolving a request caches the engine it got, and a cached proportional
    // engine would outlive the substitution: the question goes through a
    // request of a size that no text asks for.
    QFont probe(font);
    probe.setPixelSize(997);
    if (QFontInfo(probe).fixedPitch())
        return;
    const QString family = fixedPitchFamily();
    if (!family.isEmpty())
        QFont::insertSubstitution(font.family(), family);
}
