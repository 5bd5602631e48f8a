#pragma once

#include <QString>
#include <QStringList>

// Icon names for new sessions and quick-command groups, picked from the ids of
// the icon theme's "session" image ("shape-colour" and the like). Each result
// is "session::<id>", or empty when no id fits.
namespace SessionIcons {

// A random id containing the filter, case ignored.
QString randomIcon(const QStringList& ids, const QString& filter);
// The last id containing the name, case ignored; else a random "knot".
QString iconByName(const QStringList& ids, const QString& name);
// An id of the group's colour: "deeppink" for "Quick" when the theme has it,
// otherwise a colour chosen by a stable hash of the name, so a group keeps its
// colour from run to run.
QString groupIcon(const QStringList& ids, const QString& group);

} // namespace SessionIcons
