// The protocol definition files of the kit's "protocols" folder.

#include "session/CTerminalConfig.h"

#include "app/JsonFile.h"
#include "transport/ProtocolFile.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>

// Reads the protocol files of a folder, of which just the one named Telnet, in any letter case,
// has a lasting effect: it is loaded into telnetProtocol_. A failure is logged and added to
// definitionProblems_, and the next file is still read.
Q_LOGGING_CATEGORY(protocolFilesLog, "ardvane.session.protocols")

std::shared_ptr<ProtocolFile> CTerminalConfig::makeTelnetProtocol()
{
    return std::make_shared<ProtocolFile>("Telnet");
}

void CTerminalConfig::loadProtocols(const QString& folder)
{
    const QFileInfoList files = QDir(folder.isEmpty() ? systemFilePath("/protocols") : folder)
                                    .entryInfoList({"*.protocol"}, QDir::Files, QDir::Unsorted);
    // completeBaseName() cuts off the last suffix alone: "Telnet.old.protocol" becomes
    // "Telnet.old" and is not taken for Telnet.
    for (const QFileInfo& file : files)
        loadProtocol(file.absoluteFilePath(), file.completeBaseName());
}

bool CTerminalConfig::loadProtocol(const QString& path, const QString& baseName)
{
    QString problem;
    bool loaded = true;
    if (baseName.compare("Telnet", Qt::CaseInsensitive) == 0) {
        // telnetProtocol_ must have been set before this point.
        loaded = telnetProtocol_->load(path, &problem);
    } else {
        // Only Telnet has a protocol layer; another file is read for its
        // soundness and otherwise left alone.
        QFile file(path);
        QString error;
        // Valid JSON that is an array or a bare value fails here too. The file stays open after
        // parsing, which lets isOpen() below choose between the parser's message and the file's.
        if (!file.open(QIODevice::ReadOnly) || !parseJson(file.readAll(), &error).isObject()) {
            problem = QCoreApplication::translate("ProtocolFile", "The protocol file %1 is not a JSON object: %2")
                          .arg(QDir::toNativeSeparators(path), file.isOpen() ? error : file.errorString());
            loaded = false;
        }
    }
    if (!loaded) {
        qCWarning(protocolFilesLog).noquote() << problem;
        definitionProblems_.append(problem);
    }
    return loaded;
}
