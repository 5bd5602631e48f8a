/*
 * Expands references in a single scan from right to left, which meets an inner "$(" before the
 * outer one around it. Closing brackets wait on a stack until their opening is reached. The window
 * that supplies the values is chosen anew for each call.
 */
#include "app/VariableExpander.h"

#include "app/AbstractMainWindow.h"
#include "app/SuperApplication.h"

#include <vector>

namespace {

bool isEscaped(const QString& text, int position)
{
    // Only an odd run escapes: in two backslashes the first escapes the second, and the character
    // after them stays special.
    int backslashes = 0;
    for (int i = position - 1; i >= 0 && text.at(i) == '\\'; --i)
        ++backslashes;
    return backslashes % 2 == 1;
}

} // namespace

VariableExpander::VariableExpander(AbstractMainWindow* window)
    : window_(window)
{
}

AbstractMainWindow* VariableExpander::evaluatingWindow() const
{
    // The QPointer turns null when the window is destroyed, and the active window then takes over.
    if (window_)
        return window_;
    SuperApplication* app = superApp();
    if (!app)
        return nullptr;
    if (AbstractMainWindow* active = app->activeWindow())
        return active;
    const QList<AbstractMainWindow*> windows = app->windows();
    return windows.isEmpty() ? nullptr : windows.first();
}

QString VariableExpander::expand(QString text) const
{
    if (text.isEmpty())
        return text;
    AbstractMainWindow* window = evaluatingWindow();
    if (!window)
        return text;

    // Unescaped ")" positions to the right of the scan, with the nearest one at the back.
    std::vector<int> pendingClosers;
    for (int i = text.size() - 1; i >= 1; --i) {
        const QChar c = text.at(i);
        if (c == ')' && !isEscaped(text, i)) {
            pendingClosers.push_back(i);
            continue;
        }
        if (c != '(' || text.at(i - 1) != '$' || isEscaped(text, i - 1) || pendingClosers.empty())
            continue;
        const int closer = pendingClosers.back();
        pendingClosers.pop_back();
        const int start = i - 1;
        const QString name = text.mid(i + 1, closer - i - 1).trimmed();
        const QVariant value = window->variable(name);
        // An unknown variable stays as written, but its bracket is already off the stack, so an
        // outer reference still finds its own.
        if (!value.isValid())
            continue;
        const QString replacement = value.toString();
        const int removed = closer - start + 1;
        text.replace(start, removed, replacement);
        const int shift = replacement.size() - removed;
        // The waiting brackets lie to the right of the replaced text and move with it: "$(b)"
        // replaced by "XY" shifts them by 2 - 4 = -2.
        for (int& position : pendingClosers)
            position += shift;
    }
    return text;
}
