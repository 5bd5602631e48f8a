#pragma once

#include <QProxyStyle>

// The application style: a few metrics, hints and the inactive-tab shape
// adjusted over a base style ("fusion" in the application).
class ProxyStyle : public QProxyStyle {
    Q_OBJECT

public:
    explicit ProxyStyle(const QString& baseKey);

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;
};
