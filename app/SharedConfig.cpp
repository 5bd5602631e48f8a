/*
 * Keeps named values and passes each change on to the attached handlers in the order of their
 * list. The handlers are borrowed pointers: nothing here deletes them.
 */
#include "app/SharedConfig.h"

SharedConfig::SharedConfig(SharedConfigHandler* handler)
{
    if (handler)
        handlers_.append(handler);
}

SharedConfig::~SharedConfig() = default;

void SharedConfig::addHandler(SharedConfigHandler* handler)
{
    if (!handler)
        return;
    // Adding a handler again moves it to the end instead of listing it twice, so it is told once
    // per change.
    handlers_.removeAll(handler);
    handlers_.append(handler);
}

void SharedConfig::removeHandler(SharedConfigHandler* handler)
{
    if (handler)
        handlers_.removeOne(handler);
}

QVariant SharedConfig::value(const char* name, const QVariant& defaultValue) const
{
    const auto it = values_.constFind(QString::fromUtf8(name));
    return it != values_.constEnd() ? *it : defaultValue;
}

void SharedConfig::setValue(const char* name, const QVariant& value, bool notify)
{
    const QString key = QString::fromUtf8(name);
    const QVariant old = values_.value(key);
    // A missing entry reads as an invalid variant, so removing what is not there ends here and
    // tells nobody.
    if (old == value)
        return;
    if (value.isValid())
        values_.insert(key, value);
    else
        values_.remove(key);
    if (!notify)
        return;
    // A handler may detach itself or others while it is told; the rest are still told.
    const QList<SharedConfigHandler*> snapshot = handlers_;
    for (SharedConfigHandler* handler : snapshot)
        handler->sharedConfigChanged(name, old, value);
}
