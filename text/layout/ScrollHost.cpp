/*
 * Defines the virtual destructor through which an owned host is deleted.
 */
#include "text/layout/ScrollHost.h"

ScrollHost::~ScrollHost() = default;
