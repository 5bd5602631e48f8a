#include "widgets/ProxyStyle.h"

ProxyStyle::ProxyStyle(const QString& baseKey)
    : QProxyStyle(baseKey)
{
}
