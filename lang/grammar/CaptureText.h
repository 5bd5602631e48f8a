#pragma once

#include <QByteArray>

#include <functional>

// Text substitutions that depend on the groups of a match. groupText gives
// the bytes of a group, empty for a group that is unset or out of range.
using GroupText = std::function<QByteArray(int group)>;

// The text with a backslash before each of - \ { } * + ? | ^ $ . , [ ] ( ) #
// and every white-space byte, so that it matches literally.
QByteArray escapeForPattern(const QByteArray& text);
// "\d" in an end pattern becomes the escaped text of group d; other text stays.
QByteArray substituteBackReferences(const QByteArray& source, const GroupText& groupText);
// "$n" and "${n:/downcase}" / "${n:/upcase}" in a scope name become the group's
// text, case-mapped in ASCII only so that no locale changes a scope name.
QByteArray substituteCaptureNames(const QByteArray& name, const GroupText& groupText);
