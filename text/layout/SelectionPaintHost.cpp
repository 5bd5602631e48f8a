/*
 * The base class's own answers serve hosts that lack the interface, and a null host too.
 */
#include "text/layout/SelectionPaintHost.h"

SelectionPaintHost::~SelectionPaintHost() = default;

const SelectionPaintHost& SelectionPaintHost::of(const LinePaintHost* host)
{
    static const SelectionPaintHost defaults;
    const auto* own = dynamic_cast<const SelectionPaintHost*>(host);
    return own ? *own : defaults;
}
