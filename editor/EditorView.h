#pragma once

#include "kit/EditorViewAccess.h"
#include "kit/KitView.h"
#include "text/widgets/TextEdit.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <cstdint>

class EditorLanguage;
class EditorViewConfig;
class FileReader;
class HeldKeys;
class MessageBar;
class QGridLayout;
class QTextCodec;
class QTimer;

// The document tab of editor windows: one file through its life in the
// editor. It loads the file on a FileReader thread with the encoding, line
// ends, indentation and language found there, saves it back in the same
// encoding and byte-order mark, reloads it in another encoding or as
// hexadecimal, follows changes of the file on disk and asks before a modified
// document is closed. Clones and split views share the document and one
// EditorViewConfig.
//
// The sources: EditorView.cpp (the kit view and the script interface),
// EditorViewLoad.cpp (loading, reloading, changes on disk), EditorViewSave.cpp
// (saving and closing), EditorViewTitle.cpp (titles, tool tip, property panel,
// context menu) and EditorViewInsert.cpp (inserting a file). GUI thread only.
class EditorView : public TextEdit, public KitView, public EditorViewAccess {
    Q_OBJECT

public:
    explicit EditorView(QWidget* parent = nullptr);
    ~EditorView() override;

    // ---- Script interface
    Q_INVOKABLE bool activate() { return KitView::activate(); }
    Q_INVOKABLE bool close(bool force) { return closeView(force); }
    Q_INVOKABLE bool close() { return closeView(false); }
    Q_INVOKABLE void closeMessageBar(const QString& id) { KitView::closeMessageBar(id); }
    Q_INVOKABLE QString groupName() const { return KitView::groupName(); }
    Q_INVOKABLE bool isLoaded() const { return KitView::isLoaded(); }
    Q_INVOKABLE QString path() const { return KitView::path(); }
    Q_INVOKABLE QString url() const { return KitView::url(); }
    Q_INVOKABLE void setTabIcon(const QIcon& icon) { KitView::setTabIcon(icon); }
    Q_INVOKABLE void setTabText(const QString& text) { KitView::setTabText(text); }
    Q_INVOKABLE QIcon tabIcon() const { return KitView::tabIcon(); }
    Q_INVOKABLE QString tabText() const { return KitView::tabText(); }
    Q_INVOKABLE void showMessageBar(const QVariantMap& message) override { showMessageBars(message); }
    Q_INVOKABLE QString encoding() const override;
    // Inserts the file at the position (-1: the caret) as one undo step; the
    // bytes inserted, -1 when the file could not be read.
    Q_INVOKABLE qlonglong insertFile(const QString& url, qlonglong position);
    Q_INVOKABLE void reload(const QString& encoding, bool warning);
    Q_INVOKABLE void reload(const QString& encoding) { reload(encoding, true); }
    Q_INVOKABLE void setScheme(const QString& name);

    // ---- The text view's saving
    Q_INVOKABLE QString save() override;
    QString saveToFile(const QString& url, bool selectionOnly, bool adopt) override;
    QString ownFilePath() const override { return KitView::url(); }
    void onSaveStateChanged(bool dirty) override;
    // An untitled tab takes its title from the text 200 ms after the last change.
    void onContainerChanged(int reasons) override;

    // ---- KitView
    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override;
    bool isBlank() const override;
    QString toolTip() const override;
    bool load(const QString& url) override;
    bool prepareUrl(const QString& url) override;
    void shareFrom(KitView* source) override;
    CKitConfig* kitConfig() const override;
    QString title() const override;
    void updateWindowFilePath() override;
    QWidget* createPropertyWidget() override;
    void initialize() override;
    bool confirmClose() override;
    QByteArray saveState() const override;
    bool restoreState(const QByteArray& state, bool force) override;
    void onMagicButton(int) override {}
    MessageBar* createMessageBar(const QVariantMap& message) override;
    void emitReady() override { Q_EMIT ready(); }

    // ---- EditorViewAccess
    QMetaObject::Connection connectReady(QObject* context, std::function<void()> handler) override;
    QMetaObject::Connection connectPropertyChanged(QObject* context, PropertyHandler handler) override;
    QMetaObject::Connection connectSaved(QObject* context, std::function<void(const QString& path)> handler,
                                         Qt::ConnectionType type) override;

    // ---- The document's shared configuration
    EditorViewConfig* viewConfig() const;
    FileReader* reader() const;
    void setReader(FileReader* reader);
    bool hasBom() const;
    void setBom(bool bom);
    bool isConvertedToUtf8() const;
    void setConvertedToUtf8(bool converted);
    QTextCodec* codec() const;
    void setCodec(QTextCodec* codec);

    // The next name of an untitled document, "Untitled-N".
    static QString untitledName();

Q_SIGNALS:
    void ready();
    void propertyChanged(const char* name, QVariant oldValue, QVariant newValue);
    void saved(const QString& path);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Loading (EditorViewLoad.cpp)
    void loadFile(bool reload);
    void resetToEmpty();
    void reloadFromDisk();
    void onFileChanged(const QString& path);
    void onReaderFinished();
    void connectReader(FileReader* reader);
    void onFileInfo(bool isBinaryFile, bool isVirtualFile, const QString& filePath, const QIcon& fileIcon);
    void onFileCodec(QTextCodec* fileCodec, bool convertToUtf8, bool hasBom);
    void onMapped(qlonglong filePosition, char firstChar, char lastChar, const QByteArray& bytes,
                  const QByteArray& lines);
    void onProgressed(qlonglong offset, qlonglong total);
    void onLoadError(const QString& title, const QString& errorString, bool partial);
    void setLanguage(EditorLanguage* language);
    void applyLoadedLanguage(EditorLanguage* language);
    QList<MessageBar*> diskChangeMessage(const QString& text, unsigned buttons);
    // Saving (EditorViewSave.cpp)
    void prepareSave(bool unify, bool trim);
    // False when the save of path is not to go on: the file was written by
    // someone else since the text last agreed with it, and the user chose to
    // reload it or to cancel.
    bool mayWriteOverDiskChange(const QString& path);
    // Titles (EditorViewTitle.cpp)
    void addPropertyRow(QGridLayout* grid, int& row, const QString& label, const QString& value, bool copyable);
    void restartTitleTimer();
    void retitleFromText();

    bool reloading_ = false;
    // The language last asked for, which a language still being read gets once it is ready.
    EditorLanguage* wantedLanguage_ = nullptr;
    bool skipTrimOnSave_ = false;
    bool skipUnifyOnSave_ = false;
    QTimer* titleTimer_ = nullptr;
    // Keys typed while the file loads wait for its end.
    HeldKeys* heldKeys_;
};

// The nearest PopupWidget among the object and its parents, null when none.
QWidget* popupWidgetOf(QObject* object);
