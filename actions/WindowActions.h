#pragma once

#include "kit/ActionEngine.h"

class MainWindow;
class SuperAction;
class SuperKeymap;

// What the window framework asks of actions and key maps, answered by the
// main window's action registry and key map, which it owns. Child of its main
// window; GUI thread only.
class WindowActions : public ActionEngine {
    Q_OBJECT

public:
    explicit WindowActions(MainWindow* window);
    ~WindowActions() override;

    SuperAction* registry() const { return actions_; }
    SuperKeymap* keymap() const { return keymap_; }

    void loadActions(const QVariantMap& definitions) override;
    QAction* findOrCreateAction(const QByteArray& name) override;
    QVariant trigger(QAction* action, const QJSValue& argument) override;
    void updateActionState(QAction* action) override;
    QList<QAction*> createDynamicActions(QAction* list) override;
    QAction* createProxyAction(QAction* action, QObject* parent) override;
    bool isScripted(QAction* action) const override;
    QByteArray actionName(QAction* action) const override;
    QList<QByteArray> actionNames() const override;

    void clearKeys(int group) override;
    void addKeys(const QVariantList& entries, int group) override;
    QString keysForAction(QAction* action, Tovik::KeyModes modes) const override;
    bool handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pending) override;
    QString keyPatternDisplayText(const QString& pattern) const override;
    QString encodeKeySequence(const QString& keys) const override;

private:
    SuperAction* actions_;
    SuperKeymap* keymap_;
};
