/*
 * Holds the out-of-line virtual destructor of the Window interface.
 */
#include "text/layout/Window.h"

Window::~Window() = default;
