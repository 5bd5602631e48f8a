#pragma once

#include "terminal/emulator/CommanderHost.h"

#include <QHash>
#include <QPointer>

// A commander host over a plain map of options, for headless tools and tests:
// no session object, the loggers that were added by name.
class OptionsHost : public CommanderHost {
public:
    explicit OptionsHost(const TermDefinitionList* definitions = nullptr);

    void setOption(const QByteArray& key, const QVariant& value) { options_.insert(key, value); }
    void addLogger(const QString& name, TermLogSink* logger);

    QVariant option(const QByteArray& key) const override { return options_.value(key); }
    TermLogSink* findLogger(const QString& name) const override;
    const TermDefinitionList* termDefinitions() const override { return definitions_; }

private:
    const TermDefinitionList* definitions_;
    QHash<QByteArray, QVariant> options_;
    QHash<QString, QPointer<TermLogSink>> loggers_;
};
