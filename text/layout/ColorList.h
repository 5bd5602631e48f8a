#pragma once

#include <QColor>

#include <memory>
#include <vector>

class QString;

// A list of colours that painters cycle through (colour i is entry i modulo the
// length). A list is never changed once built: styles share it by pointer and
// replace it whole. Null stands for "no list".
using ColorList = std::shared_ptr<const std::vector<QColor>>;

// Splits at "," (empty pieces kept), trims each piece and keeps the pieces that
// name a valid colour, in order. Null when no piece does.
ColorList parseColorList(const QString& text);
