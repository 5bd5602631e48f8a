#pragma once

#include <QPointer>
#include <QString>

class AbstractMainWindow;

// Replaces every $(Name) in a text by the variable's value as a window
// evaluates it. Inner references are replaced first, so their values become
// part of the outer reference's name. A backslash before "$" or ")" makes it
// ordinary; backslashes are kept.
class VariableExpander {
public:
    explicit VariableExpander(AbstractMainWindow* window = nullptr);

    QString expand(QString text) const;

private:
    AbstractMainWindow* evaluatingWindow() const;

    QPointer<AbstractMainWindow> window_;
};
