/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "text/layout/FixedWidthCells.h"

FixedWidthCells::~FixedWidthCells() = default;
