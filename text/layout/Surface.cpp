#include "text/layout/Surface.h"

Surface::~Surface() = default;
