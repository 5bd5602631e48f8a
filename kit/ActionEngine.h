#pragma once

#include "app/Tovik.h"

#include <QByteArray>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

class QAction;

// What a main window needs of its action registry and its key map, both made
// by the actions layer above this one (through KitHooks). The key map keeps
// its entries in two groups: 0 for the key-map files, 1 for the tool
// shortcuts. Key patterns are the key map's encoded form. Owned by its main
// window. GUI thread only.
class ActionEngine : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // ---- Actions
    // Applies action definitions (the shipped map first, then the user's).
    virtual void loadActions(const QVariantMap& definitions) = 0;
    // The registered action of the trimmed name, made when missing.
    virtual QAction* findOrCreateAction(const QByteArray& name) = 0;
    virtual QVariant trigger(QAction* action, const QJSValue& argument) = 0;
    virtual void updateActionState(QAction* action) = 0;
    // The entries of a dynamic list as new actions whose "dynamic" property
    // points to what each stands for.
    virtual QList<QAction*> createDynamicActions(QAction* list) = 0;
    virtual QAction* createProxyAction(QAction* action, QObject* parent) = 0;
    virtual bool isScripted(QAction* action) const = 0;
    // The registered name of an action, empty when it is not registered.
    virtual QByteArray actionName(QAction* action) const = 0;
    virtual QList<QByteArray> actionNames() const = 0;

    // ---- Key map
    virtual void clearKeys(int group) = 0;
    virtual void addKeys(const QVariantList& entries, int group) = 0;
    // The pattern of the first entry bound to the action for the modes.
    virtual QString keysForAction(QAction* action, Tovik::KeyModes modes) const = 0;
    // Runs the binding of a key unit; true when the key was taken. The pending
    // record is the window's own, kept between key presses.
    virtual bool handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pending) = 0;
    virtual QString keyPatternDisplayText(const QString& pattern) const = 0;
    virtual QString encodeKeySequence(const QString& keys) const = 0;
};
