/*
 * Finds the kit window around an object by walking up its QObject parents, and derives from it the
 * kit's name and its text-view services.
 */
#include "text/widgets/TextViewWindow.h"

#include "app/AbstractKitWindow.h"

AbstractKitWindow* kitWindowOf(const QObject* object)
{
    for (QObject* o = object ? object->parent() : nullptr; o; o = o->parent()) {
        if (auto* window = qobject_cast<AbstractKitWindow*>(o))
            return window;
    }
    return nullptr;
}

QString kitWindowName(const AbstractKitWindow* window)
{
    if (!window)
        return QString();
    QString name = window->objectName();
    // Drops each occurrence, not just a suffix: "TerminalWindow" gives "Terminal".
    name.remove(QStringLiteral("Window"), Qt::CaseSensitive);
    return name;
}

TextViewWindow* textViewWindowOf(const QObject* object)
{
    // A dynamic_cast, since TextViewWindow is no QObject; null stays null.
    return dynamic_cast<TextViewWindow*>(kitWindowOf(object));
}
