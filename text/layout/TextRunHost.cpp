#include "text/layout/TextRunHost.h"

#include "text/layout/LinePaintHost.h"

TextRunHost::~TextRunHost() = default;

const TextRunHost& TextRunHost::of(const LinePaintHost* host)
{
    static const TextRunHost defaults;
    const auto* own = dynamic_cast<const TextRunHost*>(host);
    return own ? *own : defaults;
}

QString TextRunHost::nextHexDigit(LayoutPosition* cursor) const
{
    (void)cursor;
    return QString();
}

QString TextRunHost::nextTextCell(int64_t* position) const
{
    (void)position;
    return QString();
}
