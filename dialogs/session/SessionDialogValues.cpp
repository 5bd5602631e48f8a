// Reading and writing the working copy; typed reads go through SessionValues,
// so every page reads a member of the wrong type alike.
#include "dialogs/session/SessionDialog.h"

#include "app/ConfigDocument.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"

QString SessionDialog::sessionText(const char* key) const { return SessionFields::text(session, key); }

bool SessionDialog::hasSessionValue(const char* key) const { return SessionFields::has(session, key); }

void SessionDialog::setSessionValue(const char* key, const Json::Value& value) { session[key] = value; }

void SessionDialog::removeSessionValue(const char* key) { session.removeMember(key); }

QVariant SessionDialog::sessionDefault(const char* key) const
{
    const CTerminalConfig* config = store();
    const ConfigDocument* defaults = config ? config->sessionDefaults() : nullptr;
    return defaults ? defaults->value(key) : QVariant();
}
