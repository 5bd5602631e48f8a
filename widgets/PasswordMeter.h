#pragma once

#include <QProgressBar>

// Rates a password from 1 to 100 and marks a weak one (below 60) with the
// property "state" = "Error" for the style sheet.
class PasswordMeter : public QProgressBar {
    Q_OBJECT

public:
    explicit PasswordMeter(QWidget* parent = nullptr);

    void setPassword(const QString& password);
    static int passwordQuality(const QString& password);
};
