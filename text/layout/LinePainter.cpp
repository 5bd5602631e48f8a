#include "text/layout/LinePainter.h"

LinePainter::~LinePainter() = default;
