#pragma once

#include <QMetaType>

#include <string>

// Byte strings copied out of a document travel in variants of this type, known
// to scripts and the meta-type system by the name "std::string"; make them with
// Editor::byteString, which registers the name once.
Q_DECLARE_METATYPE(std::string)
