#pragma once

#include <QByteArray>

class QTextCodec;

// The text codec of an encoding name. "ASCII" and "SYSTEM" stand for the
// locale's codec, and so does any name the codec registry does not know, so
// that every document has a codec.
QTextCodec* codecForName(const QByteArray& name);
