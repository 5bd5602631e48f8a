#pragma once

#include "app/Tovik.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;
class SuperSession;
class TransferCenterAccess;

// What a terminal view needs of the layers above it: the paste confirmation,
// the modem file chooser, the log settings, the new-session dialog, the
// synchronized-input dialog, opening a local file in the program's editor,
// the quick bar and the transfer bar, and the process-wide transfer centre. The program installs the real ones; tests install their own
// answers. Where none is installed a plain stand-in asks, so that nothing
// risky goes out unconfirmed.
//
// Every asker but the session dialog opens its dialog without a nested event
// loop and calls done once, when the user has answered (possibly before it
// returns). GUI thread only.
class TerminalServices {
public:
    struct PasteChoice {
        // 0 cancel, 1 paste, 2 send line by line.
        int result = 0;
        QString text;
        bool convertTabs = false;
        int tabWidth = 4;
        bool convertLineEnds = true;
    };
    struct ModemFileRequest {
        Tovik::ModemType type = Tovik::ZModem;
        Tovik::TransmitType direction = Tovik::Upload;
        QString startFolder;
        QString title;
    };
    struct ModemFileChoice {
        bool accepted = false;
        // Upload: the chosen files; X-modem download: the file to write.
        QStringList files;
        QString folder;
        // The lrzsz-style options of the dialog (protocol, padding, what to do
        // with existing files).
        QStringList arguments;
        bool useAsDefault = false;
        bool openFolder = false;
    };
    struct LogChoice {
        bool accepted = false;
        QString path;
        QString pattern;
        bool overwrite = true;
        bool printable = true;
    };

    using PasteAsker =
        std::function<void(QWidget* parent, const QString& text, bool lineByLine, std::function<void(PasteChoice)> done)>;
    // Returns the open dialog, so that its owner can close it early; null when
    // it already answered.
    using ModemFileAsker =
        std::function<QWidget*(QWidget* parent, const ModemFileRequest& request, std::function<void(ModemFileChoice)> done)>;
    using LogAsker = std::function<void(QWidget* parent, SuperSession* session, std::function<void(LogChoice)> done)>;
    // Modal: the uuid of the session the dialog stored, empty when cancelled.
    using SessionAsker = std::function<QString(QWidget* parent, const QString& title)>;
    using SyncInputOpener = std::function<void(QWidget* window)>;
    using LocalFileOpener = std::function<void(const QString& path)>;
    // A new bar of that object name ("QuickBar", "TransferBar") for the
    // window, built and with its connections; null when there is none.
    using BarMaker = std::function<QWidget*(QWidget* window, const QString& name)>;

    // An empty function puts the stand-in back.
    static void setPasteAsker(PasteAsker asker);
    static void setModemFileAsker(ModemFileAsker asker);
    static void setLogAsker(LogAsker asker);
    static void setSessionAsker(SessionAsker asker);
    static void setSyncInputOpener(SyncInputOpener opener);
    static void setLocalFileOpener(LocalFileOpener opener);
    static void setBarMaker(BarMaker maker);
    // The one installed, for a layer that adds bars of its own to it.
    static BarMaker barMaker();
    // The transfer centre; null when none is installed or it has gone.
    static void setTransferCenter(TransferCenterAccess* center);

    static void askPaste(QWidget* parent, const QString& text, bool lineByLine, std::function<void(PasteChoice)> done);
    static QWidget* askModemFiles(QWidget* parent, const ModemFileRequest& request,
        std::function<void(ModemFileChoice)> done);
    static void askLogSettings(QWidget* parent, SuperSession* session, std::function<void(LogChoice)> done);
    // Empty without an installed dialog.
    static QString askNewSession(QWidget* parent, const QString& title);
    static void openSyncInput(QWidget* window);
    // The stand-in hands the file to the desktop's default application.
    static void openLocalFile(const QString& path);
    static QWidget* makeBar(QWidget* window, const QString& name);
    static TransferCenterAccess* transferCenter();
};
