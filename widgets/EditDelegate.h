#pragma once

#include <functional>

#include <QLineEdit>
#include <QPointer>
#include <QStyledItemDelegate>

class QValidator;

// The in-place rename editor of lists and trees. It never writes the model:
// a finished edit is reported through commitText with the source model and
// index, and the owner renames. The editor is parented to the kit window, not
// the view, so it can be wider than a narrow side pane, and it grows while the
// user types. A text its validator does not accept whole is never committed
// and is refused with the reject message, on Return (below the editor) and
// when the focus leaves (in a box); a menu or dialog that takes the keys
// closes the editor without a commit.
class EditDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    // Whether the row of a source index names a file whose base name (without
    // its extensions) the editor should preselect. The file-transfer layer
    // installs it for its remote file rows; without it nothing is preselected.
    using BaseNameProbe = std::function<bool(const QModelIndex& sourceIndex)>;
    static void setBaseNameProbe(BaseNameProbe probe);

    explicit EditDelegate(QObject* parent = nullptr);
    ~EditDelegate() override;

    bool eventFilter(QObject* object, QEvent* event) override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // The editor made last (null once it is gone).
    QLineEdit* currentEditor() const { return editor.data(); }
    // Text width used to size an editor: capped, and with a line edit's margins.
    static int textWidth(const QWidget* widget, const QFontMetrics& metrics, const QString& text);
    // Selects the stem of a file name ("archive" of "archive.tar.gz").
    static void selectBaseName(QLineEdit* editor);

    int maxLength = 0;
    QValidator* validator = nullptr;
    QString rejectMessage;

signals:
    void commitText(const QAbstractItemModel* model, const QModelIndex& index, const QString& text);

private:
    void growEditor();
    void showRejectMessage();
    // Whether a focus-out hands the keys to another window: a dialog, or a
    // menu that is not the editor's own.
    bool focusLeftForAnotherWindow(const QEvent* event) const;

    mutable QPointer<QLineEdit> editor;
    mutable QWidget* viewport = nullptr;
    mutable int minimumEditorWidth = 0;
};
