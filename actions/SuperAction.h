#pragma once

#include "kit/ScriptEngine.h"

#include <QByteArray>
#include <QHash>
#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class MainWindow;
class QAction;
class QJSEngine;

// The action registry of one main window: the named QActions that menus, tool
// bars, key bindings, the command palette and scripts run, made from the
// action definition files. An action's behaviour is its script, run in the
// window's script engine; a script text that is a function is compiled on
// first use and the function kept. State scripts refresh what an action
// shows; a function-like text makes the action a dynamic list whose entries
// are made anew each time it is shown. Registered actions are children of
// the registry and live as long as it. Child of its main window; GUI thread.
class SuperAction : public QObject {
    Q_OBJECT

public:
    explicit SuperAction(MainWindow* window);
    ~SuperAction() override;

    // Every member in key order; a member that is no object is skipped.
    void loadActions(const QVariantMap& definitions);
    void applyDefinition(const QByteArray& name, const QVariant& definition);

    // The action of the trimmed name, registered now when there is none.
    QAction* findOrCreateAction(const QByteArray& name);
    QByteArray nameOf(const QAction* action) const;
    QList<QByteArray> names() const;

    // Refreshes the state, then runs the script: invalid when nothing ran.
    QVariant trigger(QAction* action, const QJSValue& argument);
    QVariant triggerByName(const QByteArray& name, const QJSValue& argument);
    void updateActionState(QAction* action);
    // The entries of a dynamic list; they belong to the holder's parent.
    QList<QAction*> createDynamicActions(QAction* holder);
    QAction* createProxyAction(QAction* action, QObject* parent);
    QAction* createProxyAction(const QByteArray& name);
    bool isScripted(const QAction* action) const;
    static bool isDynamicList(const QAction* action);
    // The registered action that an entry or a proxy stands for, else the action.
    static QAction* ownerOf(QAction* action);
    // Actions alive now that hold values compiled in the current engine.
    int compiledCount() const;

private:
    void onActionTriggered();
    // Refreshes the state; a state script that was stopped runs again only
    // when the user asks (retryStopped) or its definition changes.
    void refreshState(QAction* action, bool retryStopped);
    QJSValue callScript(const QJSValue& function, QAction* action, const QJSValue& argument,
                        ScriptEngine::Budget budget, const QString& what);
    QJSValue evaluate(const QString& script, ScriptEngine::Budget budget, const QString& what);
    // Compiled values belong to the engine that made them: when the window
    // has another engine now, the texts they came from are put back.
    void followEngine();
    void dropCompiled();
    void keepCompiled(QAction* action);
    void forgetCompiled(QObject* action);
    QList<QAction*> entriesOf(QAction* holder, const QStringList& strings);

    MainWindow* window_;
    QHash<QByteArray, QAction*> actions_;
    QHash<const QAction*, QByteArray> namesByAction_;
    // The texts of the scripts and state scripts that have been compiled.
    QHash<const QAction*, QString> scriptTexts_;
    QHash<const QAction*, QString> stateTexts_;
    // Actions whose state script was stopped for running too long.
    QSet<const QAction*> stoppedStates_;
    QSet<QObject*> compiled_;
    QPointer<QJSEngine> engine_;
    QJSValue context_;
};
