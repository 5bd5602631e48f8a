#pragma once

#include "widgets/ListModel.h"

#include <QJSValue>
#include <QString>
#include <QVariant>

#include <memory>

class MainWindow;
class Palette;

// The script side of a command-palette provider: sends the palette's events
// to the provider's function and turns its answers into rows. The function is
// made once per script engine from the provider's script (an error value
// stays, so a broken script is not evaluated again in that engine).
// GUI thread only.
namespace PaletteProvider {

// The row the function is told about; absent members reach it as undefined.
struct RowData {
    bool present = false;
    QString title;
    QString subtitle;
    QVariant data;
};

// The function's answer; undefined when the provider does not want the event
// or no function could be called.
QJSValue sendEvent(MainWindow* window, const std::shared_ptr<Palette>& provider, const QString& event,
                   const QString& filter, const RowData& row);
// One provider row per element with a title; null when the answer is no
// array. hasIcons tells whether a row has an icon.
ListModel::Items* rowsOf(const QJSValue& answer, bool* hasIcons);

} // namespace PaletteProvider
