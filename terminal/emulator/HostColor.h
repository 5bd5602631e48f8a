#pragma once

#include <QByteArray>

class QColor;

// A colour as a host writes it: "rgb:R/G/B" with one to four hexadecimal
// digits per component, a "#" form or a colour name. Anything else, and any
// component with more digits, gives an invalid colour.
QColor parseHostColor(const QByteArray& text);
