#pragma once

#include <QString>
#include <QStringList>

// File names typed into a host's shell (files dropped on a local shell tab,
// the name after an X-modem receive command) as one word each.
namespace ShellQuote {

// Whether the name can be typed at all: a control character or a line break
// would end or change the command line however it is quoted.
bool isTypable(const QString& name);
// The name in single quotes for a POSIX shell, each ' written as '\''.
QString quote(const QString& name);
// The names that are not typable, from the list.
QStringList untypable(const QStringList& names);

} // namespace ShellQuote
