#pragma once

#include <QIntValidator>

// Whole numbers from 0 to 99999999 (a typed baud rate); text that is no number
// is fixed up to 0 and a number out of range to the nearer bound.
class IntValidator : public QIntValidator {
public:
    explicit IntValidator(QObject* parent = nullptr);

    void fixup(QString& input) const override;
};
