#pragma once

#include <QByteArray>
#include <QVariant>

class TextView;

// The text family of settings as views take them: the order in which a view
// applies them all (their built-in values live in the settings store's
// table), and the one process-wide table from a changed key to the setter
// that applies it. Stateless apart from the table, which is built once and
// only read afterwards. GUI thread only.
class TextSettings {
public:
    // Reads every text setting through the view's scope and applies it; the
    // line-end mode only with lineEnds (a text already there has its own).
    static void apply(TextView* view, bool lineEnds = true);
    // Applies one changed key (already reduced to "text.NAME"); false when no
    // handler takes it.
    static bool handle(TextView* view, const QByteArray& key, const QVariant& value);
    // "80,,120" as the list of column strings the editor takes.
    static QVariantList columnList(const QVariant& value);
};
