/*
 * Finds a host's text-run answers by a side cast and supplies the defaults: empty cell texts, with
 * the width left to the style.
 */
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

// Calls the virtual nextHexDigit, so a host overriding just that one still supplies the text.
double TextRunHost::hexDigitCell(LayoutPosition* cursor, QString* text) const
{
    *text = nextHexDigit(cursor);
    return -1.0;
}

double TextRunHost::textColumnCell(int64_t* position, QString* text) const
{
    *text = nextTextCell(position);
    return -1.0;
}
