/*
 * Holds the out-of-line virtual destructor of the WrapMeasurer interface.
 */
#include "text/layout/WrapMeasurer.h"

WrapMeasurer::~WrapMeasurer() = default;
