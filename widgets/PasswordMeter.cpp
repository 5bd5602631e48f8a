/*
 * Shows a score from 1 to 100 for a password and flags scores below 60 through the "state"
 * property.
 */
#include "widgets/PasswordMeter.h"

#include <QStyle>

PasswordMeter::PasswordMeter(QWidget* parent)
    : QProgressBar(parent)
{
    setMaximum(100);
    setFormat(tr("Password quality meter"));
    setPassword(QString());
}

void PasswordMeter::setPassword(const QString& password)
{
    const int quality = passwordQuality(password);
    setValue(quality);
    setProperty("state", quality < 60 ? QVariant(QStringLiteral("Error")) : QVariant());
    // A style sheet does not re-evaluate property selectors by itself; polishing again applies the
    // new state.
    style()->unpolish(this);
    style()->polish(this);
}

// Adds points for length and character kinds, then subtracts the adjustment, which repeats raise
// and changes of category lower. "Abc123" gets 5 for length, 10 + 20 + 20 for its kinds and loses
// 1 (three repeats, two changes): 54. An empty password scores 0, raised to 1.
int PasswordMeter::passwordQuality(const QString& password)
{
    int upper = 0;
    int lower = 0;
    int digits = 0;
    int others = 0;
    int adjustment = 0;
    for (int j = 0; j < password.size(); ++j) {
        const QChar c = password.at(j);
        if (c.isUpper())
            ++upper;
        else if (c.isLower())
            ++lower;
        else if (c.isNumber())
            ++digits;
        else
            ++others;
        if (j == 0)
            continue;
        if (c.category() == password.at(j - 1).category()) {
            // Long runs of one kind stop costing after the first characters.
            if (j <= 10)
                ++adjustment;
        } else {
            --adjustment;
        }
    }
    const int length = password.size();
    const int lengthPoints = length <= 4 ? 0 : (length <= 7 ? 5 : 20);
    auto classPoints = [](int count) { return count == 0 ? 0 : (count == 1 ? 10 : 20); };
    const int score = lengthPoints + classPoints(upper) + classPoints(lower) + classPoints(digits)
        + classPoints(others) - adjustment;
    return qMax(1, qMin(100, score));
}
