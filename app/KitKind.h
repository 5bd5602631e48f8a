#pragma once

#include <QLatin1String>
#include <QString>

// The kinds of kit window the program has. Windows, views, layouts and
// scripts know a kind by its name; code asks by this type, so that a misspelt
// kind is a compile error rather than a comparison that is never true.
enum class KitKind { Other, Editor, Terminal };

// The name the kind is registered, saved and scripted under.
constexpr QLatin1String kitNameOf(KitKind kind)
{
    return kind == KitKind::Editor ? QLatin1String("Editor")
        : kind == KitKind::Terminal ? QLatin1String("Terminal")
                                    : QLatin1String("");
}

// The kind a name stands for; Other for any other name.
inline KitKind kitKindNamed(const QString& name)
{
    if (name == kitNameOf(KitKind::Editor))
        return KitKind::Editor;
    if (name == kitNameOf(KitKind::Terminal))
        return KitKind::Terminal;
    return KitKind::Other;
}
