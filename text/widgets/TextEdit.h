#pragma once

#include "text/widgets/TextView.h"

#include <QByteArray>
#include <QString>

class QAction;

// The editable kind of text view: undo and redo with their drop-down step
// lists, snippets, indentation, comments, case changes, deletions by unit,
// transpositions, trimming, tabify, the line operations and insertion or
// replacement at given positions. Nearly every method is one editor message;
// the editing, its undo actions and its notifications are the editor core's.
// The view keeps no state of its own. Its editor widget carries the marked
// scroll bar. GUI thread only.
class TextEdit : public TextView {
    Q_OBJECT

public:
    explicit TextEdit(QWidget* parent = nullptr);
    // For views that put an editor widget of their own in (tests).
    TextEdit(QWidget* parent, const EditFactory& editFactory);

    // The script-visible set, in the order scripts see it.
    Q_INVOKABLE void cancelSnippet();
    Q_INVOKABLE bool canExpandSnippet() const;
    Q_INVOKABLE bool canSelectSnippetStop(bool forward) const;
    Q_INVOKABLE void comment();
    Q_INVOKABLE void convertSpaceToTab();
    Q_INVOKABLE void convertTabToSpace();
    Q_INVOKABLE void cut();
    Q_INVOKABLE void decreaseLineIndent(qlonglong line = -1);
    Q_INVOKABLE void deleteBack();
    Q_INVOKABLE void deleteChar();
    Q_INVOKABLE void deleteLine();
    Q_INVOKABLE void deleteLineToEnd();
    Q_INVOKABLE void deleteLineToStart();
    Q_INVOKABLE void deleteWord();
    Q_INVOKABLE void deleteWordToEnd();
    Q_INVOKABLE void deleteWordToStart();
    Q_INVOKABLE void duplicate();
    Q_INVOKABLE bool expandSnippet(const QByteArray& pattern = QByteArray());
    Q_INVOKABLE void formatSelection() override;
    Q_INVOKABLE void increaseLineIndent(qlonglong line = -1);
    Q_INVOKABLE void insert(qlonglong position, const QString& text);
    Q_INVOKABLE void insertData(qlonglong position, const QByteArray& bytes);
    Q_INVOKABLE bool isSnippetMode() const;
    Q_INVOKABLE bool isTextMultiChangeEventEnabled() const;
    // Joins the lines first to last; with both -1, the lines of the main
    // selection, or the caret's line and the next when it covers one line.
    Q_INVOKABLE void joinLines(qlonglong firstLine = -1, qlonglong lastLine = -1);
    Q_INVOKABLE void makeInverseCase();
    Q_INVOKABLE void makeLowerCase();
    Q_INVOKABLE void makeTitleCase();
    Q_INVOKABLE void makeUpperCase();
    Q_INVOKABLE void newLine();
    Q_INVOKABLE void redo(int steps = 1);
    Q_INVOKABLE QAction* redoList();
    Q_INVOKABLE void removeDuplicateLines(int caseSensitivity);
    Q_INVOKABLE void replace(qlonglong start, qlonglong end, const QString& text);
    Q_INVOKABLE void replaceData(qlonglong start, qlonglong end, const QByteArray& bytes);
    Q_INVOKABLE void reverseLines();
    Q_INVOKABLE void selectSnippetStop(bool forward = true);
    Q_INVOKABLE void setTextMultiChangeEventEnabled(bool enabled);
    Q_INVOKABLE void setUndoEnabled(bool enabled);
    Q_INVOKABLE void shuffleLines();
    Q_INVOKABLE void sortLines(int caseSensitivity);
    Q_INVOKABLE void tabify();
    Q_INVOKABLE void transposeChar(int spans = 1);
    Q_INVOKABLE void transposeWord(int spans = 1);
    Q_INVOKABLE void transposeLine(int spans = 1);
    Q_INVOKABLE void trim(qlonglong startLine = -1, qlonglong endLine = -1);
    Q_INVOKABLE void trimLeading(qlonglong startLine = -1, qlonglong endLine = -1);
    Q_INVOKABLE void trimTrailing(qlonglong startLine = -1, qlonglong endLine = -1);
    Q_INVOKABLE void uncomment();
    Q_INVOKABLE void toggleComment();
    Q_INVOKABLE void undo(int steps = 1);
    Q_INVOKABLE QAction* undoList();
    Q_INVOKABLE void untabify();

    // For the editor application; scripts do not see these.
    void beginUndoAction(const QByteArray& name);
    void endUndoAction();
    // Empties the document, its line index and undo history without recording undo.
    void resetDocument();

private:
    void lineOperation(const QByteArray& type, int caseSensitivity, bool withCollation);
    void afterUndoRedo();
    void emitIndentIfChanged(const QVariant& answer);
};
