/*
 * Creates the program's configuration store, loads it once, writes its sessions back and manages
 * its temporary folder. loadConfig() builds the defaults and definitions first, then reads the
 * sessions into userSessions_; saving renders that list through the same JsonArrayFile that loaded
 * it. Importers sit in one list shared by all stores and must be registered before loadConfig()
 * for the import at first start to find them.
 */
#include "session/CTerminalConfig.h"

#include "app/AtomicSave.h"
#include "app/CGlobalConfig.h"
#include "app/ConfigDocument.h"
#include "app/MessagePrompt.h"
#include "session/JsonArrayFile.h"
#include "session/SessionList.h"
#include "session/SessionDefaults.h"
#include "terminal/emulator/TermDefinitionList.h"

#include <json/value.h>

#include <QCoreApplication>
#include <QTemporaryDir>

#include <atomic>
#include <utility>
#include <vector>

namespace {

// Kept outside the store and without a destructor of its own, so it can still be read at exit
// after the store is gone.
std::atomic<bool> programStoreGone{false};

std::vector<std::pair<QString, CTerminalConfig::SessionImporter>>& importers()
{
    // A local static is built on first use, so an importer can be registered even while other
    // globals are being initialised.
    static std::vector<std::pair<QString, CTerminalConfig::SessionImporter>> list;
    return list;
}

} // namespace

CTerminalConfig* CTerminalConfig::instance()
{
    if (programStoreGone.load())
        return nullptr;
    struct ProgramStore {
        ProgramStore() { MasterKeyStore::install(&store); }
        ~ProgramStore()
        {
            // This body runs before the member store is destroyed, so the key store is withdrawn
            // while still whole. Another store installed in the meantime is left in place.
            if (MasterKeyStore::installed() == &store)
                MasterKeyStore::install(nullptr);
            // Set before the store's own destructor runs, so a call to instance() from there on
            // gets null and not a dying object.
            programStoreGone.store(true);
        }
        CTerminalConfig store;
    };
    static ProgramStore program;
    return &program.store;
}

CTerminalConfig::CTerminalConfig()
    : termDefinitions_(std::make_unique<TermDefinitionList>())
{
}

// Defaulted here because the header only forward-declares the types its unique pointers must
// delete.
CTerminalConfig::~CTerminalConfig() = default;

bool CTerminalConfig::loadConfig()
{
    if (loaded_)
        return true;
    // Set before the work starts: a warning prompt or an importer that leads back here returns at
    // once and does not load a second time.
    loaded_ = true;

    defaultSessionSettings();
    // The Telnet protocol's pattern is read before the terminal types that
    // sessions pair it with.
    loadProtocols();
    termDefinitions_->loadFolder(systemFilePath("/terms"));
    loadTerminalLanguages();
    if (!definitionProblems_.isEmpty())
        MessagePrompt::warning(nullptr, QCoreApplication::translate("CTerminalConfig", "Terminal definitions"),
                               definitionProblems_.join('\n'));

    // Read into a separate list and adopted only on success, so a file that fails halfway leaves
    // userSessions_ as it was.
    auto read = std::make_unique<SessionList>();
    QStringList cuts;
    switch (sessionsFile().load([&](const QByteArray& bytes) { return read->read(bytes, &cuts); })) {
    case JsonArrayFile::LoadResult::Loaded:
        for (const QString& line : cuts)
            qWarning("%s", qUtf8Printable(line));
        userSessions_ = std::move(read);
        sessionsChanged();
        break;
    case JsonArrayFile::LoadResult::Damaged:
        MessagePrompt::warning(nullptr, QCoreApplication::translate("CTerminalConfig", "Sessions"),
                               sessionsFile().problem());
        break;
    case JsonArrayFile::LoadResult::Missing:
        break;
    }

    // Comes after the sessions are read, so importers add to the loaded list. No failure text is
    // passed, so a failed save is shown to the user.
    if (globalConfig() && globalConfig()->isFirstStart())
        importExternalSessions({"openssh", "putty", "shell"});
    // Worked out now, while the program starts, rather than when the user
    // asks for a new session: a scan of some hundred thousand sessions takes
    // a noticeable moment.
    sessionGroups();
    return true;
}

bool CTerminalConfig::importExternalSessions(const QStringList& kinds, QString* failure)
{
    bool changed = false;
    for (const QString& kind : kinds) {
        for (const auto& entry : importers()) {
            // The importer runs only when the kind matches. A kind nobody registered is passed
            // over, and one registered twice runs both importers.
            if (entry.first.compare(kind, Qt::CaseInsensitive) == 0 && entry.second(*this))
                changed = true;
        }
    }
    // One write after all kinds. The result tells whether the list changed, even when this write
    // fails.
    if (changed)
        saveSessions(failure);
    return changed;
}

void CTerminalConfig::registerSessionImporter(const QString& kind, SessionImporter importer)
{
    importers().emplace_back(kind, std::move(importer));
}

bool CTerminalConfig::defaultSessionSettings()
{
    auto document = std::make_unique<ConfigDocument>();
    document->setSystemPath(systemFilePath("/configs/session.config"));
    addBuiltInSessionDefaults(*document);
    // Both file layers are read now, on the loading thread: the session threads
    // that look keys up later then only ever read.
    document->value("session.term");
    // Replacing the document frees the old one, so this must not run while a session thread still
    // holds a pointer from sessionDefaults().
    sessionDefaults_ = std::move(document);
    return true;
}

JsonArrayFile& CTerminalConfig::sessionsFile()
{
    if (!sessionsFile_)
        sessionsFile_ = std::make_unique<JsonArrayFile>(userFilePath("/user.sessions"));
    return *sessionsFile_;
}

QString CTerminalConfig::sessionsFileProblem() const
{
    // Does not create the file object, so before loading the answer is simply empty.
    return sessionsFile_ ? sessionsFile_->problem() : QString();
}

bool CTerminalConfig::saveSessions(QString* failure)
{
    // After a missing or damaged file the list is null until a session is added, and a save then
    // leaves the disk alone instead of writing an empty list.
    if (!userSessions_)
        return true;
    return writeSessions(*userSessions_, failure);
}

bool CTerminalConfig::writeSessions(const SessionList& sessions, QString* failure)
{
    QString message;
    if (sessionsFile().save(sessions.render(), &message))
        return true;
    // The message goes either to the caller or to the user, never to both; on success failure is
    // not touched.
    if (failure)
        *failure = message;
    else
        reportSaveFailure(message, SaveFailureReport::Prompt);
    return false;
}

QString CTerminalConfig::tempFolder()
{
    if (!tempFolder_) {
        // One folder per running program: two instances never share their
        // copies of remote files, and each removes its own at exit.
        auto folder = std::make_unique<QTemporaryDir>(globalConfig()->userFilePath("temp/instance-XXXXXX"));
        // tempFolder_ stays null here, so the next call tries again. Callers have to check for the
        // empty text.
        if (!folder->isValid())
            return QString();
        tempFolder_ = std::move(folder);
    }
    return tempFolder_->path() + '/';
}

void CTerminalConfig::keepTempFolder()
{
    // Affects only a folder that already exists; one made by a later tempFolder() call is still
    // removed.
    if (tempFolder_)
        tempFolder_->setAutoRemove(false);
}
