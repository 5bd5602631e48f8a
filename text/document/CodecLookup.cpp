/*
 * Tests the special names on an upper-cased copy, then asks Qt for the name as given; an unknown
 * result becomes the locale's codec.
 */
#include "text/document/CodecLookup.h"

#include <QTextCodec>

QTextCodec* codecForName(const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    if (upper == "ASCII" || upper == "SYSTEM")
        return QTextCodec::codecForLocale();
    if (upper == "UTF-8")
        return QTextCodec::codecForName("UTF-8");
    QTextCodec* codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name);
    return codec ? codec : QTextCodec::codecForLocale();
}
