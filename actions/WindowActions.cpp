/*
 * Answers the window framework's calls by handing them on with arguments and results unchanged:
 * calls about actions go to actions_, calls about keys to keymap_. The key map is built on the
 * same registry, so both halves work on one set of actions. keyPatternDisplayText and
 * encodeKeySequence use neither helper and only convert the text they are given.
 */
#include "actions/WindowActions.h"

#include "actions/KeyPatternText.h"
#include "actions/SuperAction.h"
#include "actions/SuperKeymap.h"
#include "app/KeySequenceEncoder.h"
#include "kit/MainWindow.h"

// Members are initialised in the order the header declares them, actions_ before keymap_, so the
// key map receives a registry that already exists. Declaring them the other way round would pass
// it an uninitialised pointer.
WindowActions::WindowActions(MainWindow* window)
    : ActionEngine(window)
    , actions_(new SuperAction(window))
    , keymap_(new SuperKeymap(window, actions_))
{
}

WindowActions::~WindowActions() = default;

void WindowActions::loadActions(const QVariantMap& definitions)
{
    actions_->loadActions(definitions);
}

QAction* WindowActions::findOrCreateAction(const QByteArray& name)
{
    return actions_->findOrCreateAction(name);
}

QVariant WindowActions::trigger(QAction* action, const QJSValue& argument)
{
    return actions_->trigger(action, argument);
}

void WindowActions::updateActionState(QAction* action)
{
    actions_->updateActionState(action);
}

QList<QAction*> WindowActions::createDynamicActions(QAction* list)
{
    return actions_->createDynamicActions(list);
}

QAction* WindowActions::createProxyAction(QAction* action, QObject* parent)
{
    return actions_->createProxyAction(action, parent);
}

bool WindowActions::isScripted(QAction* action) const
{
    return actions_->isScripted(action);
}

QByteArray WindowActions::actionName(QAction* action) const
{
    return actions_->nameOf(action);
}

QList<QByteArray> WindowActions::actionNames() const
{
    return actions_->names();
}

void WindowActions::clearKeys(int group)
{
    keymap_->clearKeys(group);
}

void WindowActions::addKeys(const QVariantList& entries, int group)
{
    keymap_->addKeys(entries, group);
}

QString WindowActions::keysForAction(QAction* action, Tovik::KeyModes modes) const
{
    return keymap_->keysForAction(action, modes);
}

bool WindowActions::handleKeyPress(uint16_t unit, Tovik::KeyModes modes, QVariant& pending)
{
    return keymap_->handleKeyPress(unit, modes, pending);
}

QString WindowActions::keyPatternDisplayText(const QString& pattern) const
{
    // The leading :: selects the free function; without it the name would find this method, which
    // would call itself without end.
    return ::keyPatternDisplayText(pattern);
}

QString WindowActions::encodeKeySequence(const QString& keys) const
{
    return KeySequenceEncoder::encode(keys, true);
}
