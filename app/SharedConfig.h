#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

// Told after a value of a SharedConfig changed. The old value is invalid when
// there was no entry, the new one when the entry was removed.
class SharedConfigHandler {
public:
    virtual ~SharedConfigHandler() = default;
    virtual void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) = 0;
};

// A view's local map of setting overrides and view state, shared by the views
// that show the same thing, with the handlers that hear about its changes.
// GUI thread only.
class SharedConfig {
public:
    explicit SharedConfig(SharedConfigHandler* handler = nullptr);
    virtual ~SharedConfig();

    void addHandler(SharedConfigHandler* handler);
    void removeHandler(SharedConfigHandler* handler);
    const QList<SharedConfigHandler*>& handlers() const { return handlers_; }

    QVariant value(const char* name, const QVariant& defaultValue = QVariant()) const;
    // An invalid value removes the entry; an unchanged value does nothing.
    void setValue(const char* name, const QVariant& value, bool notify = true);

private:
    QList<SharedConfigHandler*> handlers_;
    QMap<QString, QVariant> values_;
};
