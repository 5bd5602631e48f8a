#pragma once

#include <QProxyStyle>

// The application style: the program's adjustments over a base style.
class ProxyStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit ProxyStyle(const QString& baseKey);
};
