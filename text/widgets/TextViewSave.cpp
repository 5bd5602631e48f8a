// Saving a view's text, or its selection, to a file. The document writes
// through a new file beside the old one, so a failed save leaves the old file
// as it was; the view then shows why in its error bar and keeps its save point.
#include "text/widgets/TextView.h"

#include "app/CGlobalConfig.h"
#include "app/ScriptPause.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/widgets/TextViewBars.h"

#include <QFileDialog>
#include <QStandardPaths>

namespace {

QString askWithDialog(QWidget* parent, const QString& directory, const QString& filters, const QString& selected)
{
    QString chosen = selected;
    return QFileDialog::getSaveFileName(parent, QString(), directory, filters, &chosen);
}

TextView::SaveFileAsker& saveFileAsker()
{
    static TextView::SaveFileAsker asker = askWithDialog;
    return asker;
}

} // namespace

void TextView::setSaveFileAsker(SaveFileAsker asker)
{
    saveFileAsker() = asker ? std::move(asker) : SaveFileAsker(askWithDialog);
}

QString TextView::save()
{
    return saveAs(QString());
}

// These three are what scripts reach: a path they name is written only when
// it is the view's own file, else the dialog asks. C++ callers that already
// hold the user's choice call saveToFile.
QString TextView::saveAs(const QString& url)
{
    return saveToFile(scriptSavePath(url), false, true);
}

QString TextView::saveCopyAs(const QString& url)
{
    return saveToFile(scriptSavePath(url), false, false);
}

QString TextView::saveSelectionAs(const QString& url)
{
    return saveToFile(scriptSavePath(url), true, false);
}

QString TextView::saveToFile(const QString& url, bool selectionOnly, bool adopt)
{
    const ScriptPause waitedFor;
    // The path as given: a file's name may end in a blank.
    QString path = url;
    cancelAutoComplete();
    closeMessageBar(QStringLiteral("FileErrorMessage"));
    if (path.isEmpty()) {
        path = saveFileAsker()(this, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation),
                               tr("Text Files (*.txt);;All Files (*.*)"), tr("Text Files (*.txt)"));
        if (path.isEmpty())
            return QString();
    }
    std::shared_ptr<Document> document = Editor::documentOf(send(2357));
    if (!document)
        return QString();
    // Only a save of the document itself unifies its line ends: a copy or a
    // selection written elsewhere leaves the document as it is, so that a
    // failed write of one can never have changed it.
    const bool unify = adopt && CGlobalConfig::setting("text.unifyEolOnSave").toBool();
    if (unify)
        unifyEol(eol());

    const int64_t start = selectionOnly ? selectionStartP(-1) : 0;
    const int64_t end = selectionOnly ? selectionEndP(-1) : length();
    send(30007);
    const QString error = document->writeFile(path, false, document->textCodec(), start, end);
    send(30005);

    if (!error.isEmpty()) {
        TextViewBars::showMessageBar(this, QStringLiteral("FileErrorMessage"), tr("Save file failed!"),
                                     QStringLiteral("%1:\n%2").arg(path, error), Tovik::ErrorMessage, 0);
        return QString();
    }
    if (adopt)
        setSavePoint();
    return path;
}
