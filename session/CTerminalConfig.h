#pragma once

#include "app/CKitConfig.h"
#include "app/MasterKeyStore.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace Json {
class Value;
}
class ConfigDocument;
class JsonArrayFile;
class LanguageSystem;
class ProtocolFile;
class QAction;
class QTemporaryDir;
class SessionList;
class TermDefinitionList;

// The terminal kit's configuration: the saved sessions of "user.sessions", the
// default session settings, the terminal types, the quick-bar commands, the
// sessions made from typed URLs, the master key block of the stored secrets
// and the kit's history lists.
//
// A session is a flat JSON object whose member names are dotted setting keys.
// Sessions handed out by pointer stay valid until the list next changes. The
// list keeps the file's text and parses a session when it is first used:
// whatever scans every session reads its members through the list's text.
//
// GUI thread only, except that the default session settings and the terminal
// types are read from session threads once loadConfig has run: both are fully
// read during loading and never change afterwards.
//
// Its operations are spread over files by topic: this one's source (loading,
// saving, defaults, folders), CTerminalConfigSessions (the list and its
// groups), CTerminalConfigUrls, CTerminalConfigSecrets, CTerminalConfigQuickBar.
class CTerminalConfig : public CKitConfig, public MasterKeyStore {
public:
    // The program's store, made on first use; null once destroyed at exit.
    // It installs itself as the master-key store of the password requests.
    static CTerminalConfig* instance();

    // A store of its own (tests); the program uses instance().
    CTerminalConfig();
    ~CTerminalConfig() override;

    const char* kitName() const override { return kitNameOf(KitKind::Terminal).data(); }
    bool loadData() override { return loadConfig(); }

    // Loads once: default settings, protocol files, terminal types, language
    // systems, then "user.sessions". Definition files that cannot be used are
    // reported to the user (definitionProblems). A damaged sessions file is
    // kept aside and reported (sessionsFileProblem); the store then starts
    // empty. Always true.
    bool loadConfig();

    // Imports every kind named ("openssh", "putty", "shell", case ignored) by
    // the importer registered for it, in the order given, and saves when any
    // of them changed the list. True when any did.
    bool importExternalSessions(const QStringList& kinds, QString* failure = nullptr);
    // An importer adds its sessions to the store and tells whether it did.
    using SessionImporter = std::function<bool(CTerminalConfig& store)>;
    static void registerSessionImporter(const QString& kind, SessionImporter importer);

    // ---- saved sessions (CTerminalConfigSessions.cpp)

    // Null until a sessions file was loaded or a session appended.
    const SessionList* userSessions() const { return userSessions_.get(); }
    // First saved session with that "session.uuid", then first URL session;
    // null for an empty uuid or when none has it.
    const Json::Value* findSession(const QString& uuid) const;

    void appendSession(const Json::Value& session);
    bool replaceSession(const QString& uuid, const Json::Value& session);
    // Stores the session under its "session.uuid" (false without one) and
    // writes the file. A failed write is false with the message in failure,
    // or shown to the user when failure is null; the change stays in memory.
    bool saveSession(const Json::Value& session, QString* failure = nullptr);
    // Writes the whole list atomically. True when there is no list to write.
    bool saveSessions(QString* failure = nullptr);
    // Sets one member (a null value removes it) and saves; nothing is written
    // when the member already has that value. False when the write failed.
    bool setSessionValue(const QString& uuid, const char* key, const Json::Value& value,
                         QString* failure = nullptr);

    bool removeSession(const QString& uuid);
    // Removes the sessions of exactly that group, not those of its subgroups.
    bool removeSessionGroup(const QString& group);
    // Renames the group and its subgroups ("A" to "B" turns "A>x" into "B>x")
    // and saves. False when nothing changed or the write failed.
    bool renameSessionGroup(const QString& oldPath, const QString& newPath, QString* failure = nullptr);
    // Appends a copy named "label(n)" with a new uuid; returns that uuid, or
    // empty when there is no such session. Does not write the file.
    QString duplicateSession(const QString& uuid);

    // Distinct groups sorted without case, an empty text in front; empty when
    // no session is grouped. Kept until the sessions change: each session
    // dialog page asks, and a scan of some hundred thousand sessions is slow.
    QStringList sessionGroups() const;
    // Another number after every change of the saved sessions, and never the
    // same for two stores: what is worked out from the whole list can be kept
    // for as long as it stays the same.
    quint64 sessionsVersion() const { return sessionsVersion_; }
    // One action per labelled session (text, icon, uuid as data, the group as
    // the "session.group" property): grouped ones first by group, each run by
    // label. The caller owns them.
    QList<QAction*> sessionActions() const;
    // The same for the sessions whose group is one of these texts exactly (an
    // empty text for the ungrouped ones), for menus that fill one group at a
    // time: no action is made for any other session.
    QList<QAction*> sessionActions(const QSet<QString>& groups) const;

    // The kit's recent list: texts that are no session uuid as they are; the
    // uuid of a deleted session dropped from the list and the history; others
    // as a one-line JSON object with "text" (the URL), "data" (the uuid) and
    // "icon".
    QStringList recentUrls() override { return recentUrls(true); }
    QStringList recentUrls(bool withTarget);

    // Relabels the open views of a removed session; the terminal views are
    // above this layer, so the program installs how.
    using SessionViewMarker = std::function<void(const QString& uuid, const QString& label)>;
    static void setSessionViewMarker(SessionViewMarker marker);

    // ---- URLs, names and icons (CTerminalConfigUrls.cpp)

    QString sessionUrl(const QString& uuid, bool withTarget) const;
    // A copy of the saved session whose URL is the given one (case ignored);
    // else, unless lookupOnly, a new URL session parsed from it. Null when none.
    Json::Value sessionFromUrl(const QString& url, bool lookupOnly);
    // The display name of the session of that uuid, or the text unchanged.
    QString sessionDisplayNameForUuid(const QString& text) const;
    static QString randomSessionIcon(const QString& filter);
    static QString sessionIconByName(const QString& name);
    static QString groupIconName(const QString& group);

    // ---- stored secrets (CTerminalConfigSecrets.cpp)

    QByteArray masterKey() const override { return masterKeyBlock_; }
    void setMasterKey(const QByteArray& key) override;
    void setReadOnlyMasterKey(const QByteArray& key) override;
    bool masterKeyIsReadOnly() const override { return masterKeyReadOnly_; }
    bool replaceMasterKey(const QByteArray& oldKey, const QByteArray& newKey) override;
    // With stored secrets: true when one of them decrypts under the password's
    // key. Without any: the stored verifier decides; without one, a master
    // password cannot be checked and is refused (the key held in this run
    // still passes), while no master password passes as the empty one. The
    // key block is left as it is: the caller sets the one it derives.
    bool verifyMasterPassword(const QString& password) const override;
    // Re-encrypts every stored secret under the new password. Nothing changes
    // unless the old password verifies and the sessions file was written; the
    // message for the user is in failure.
    bool changeMasterPassword(const QString& oldPassword, const QString& newPassword, QString* failure = nullptr);
    // The same two with the keys already derived (deriveMasterKey with the
    // "application.fingerprint" salt), so that a caller can derive them off
    // the GUI thread; the flags tell whether each password was empty.
    bool verifyMasterKey(const QByteArray& candidate, bool emptyPassword) const;
    bool hasStoredSecrets() const override;
    bool changeMasterKey(QByteArray oldKey, const QByteArray& newKey, bool oldEmpty, bool newEmpty,
                         QString* failure = nullptr);

    // ---- quick-bar commands (CTerminalConfigQuickBar.cpp)

    // The document of "quickbar.config", read on the first call; null (an
    // empty list) when the file is missing or damaged.
    const Json::Value& quickBarConfig();
    // Replaces the document and writes it atomically. False when not written.
    bool saveQuickBarConfig(const Json::Value& document, QString* failure = nullptr);
    // Why "quickbar.config" was found damaged; empty when it was not.
    QString quickBarFileProblem() const;

    // ---- defaults, types, folders (CTerminalConfig.cpp)

    // Builds the default session settings anew (shipped file over built-ins).
    bool defaultSessionSettings();
    // Null before loadConfig. Shared read-only with the session threads.
    const ConfigDocument* sessionDefaults() const { return sessionDefaults_.get(); }
    const TermDefinitionList* termDefinitions() const { return termDefinitions_.get(); }

    // Why "user.sessions" was found damaged at loading; empty when it was not.
    QString sessionsFileProblem() const;

    // This instance's own temporary folder in the profile, made on first use
    // and removed with everything in it when the store goes. Ends with "/".
    QString tempFolder();
    // Leaves that folder in place when the store goes: it holds copies of
    // remote files with edits that have not reached their host.
    void keepTempFolder();

    // ---- logs, imports, local shells, language systems, protocol files
    // (CTerminalConfigLogs, CTerminalConfigImports, CTerminalConfigShells,
    // CTerminalConfigLanguages, CTerminalConfigProtocols)

    // The kit's "logs/" folder of the profile; relative log file names go to
    // a folder of the session's name inside it. Ends with "/".
    QString sessionLogFolder() const;

    // Registers the "openssh", "putty" and "shell" importers; once is enough.
    static void registerBuiltInImporters();
    // Replace the group "Openssh sessions" by the Host blocks of the file
    // (default: ~/.ssh/config). False when the file cannot be read or nothing
    // changed.
    bool importOpensshSessions(const QString& path = QString());
    // Replace the group "Putty sessions" by PuTTY's saved sessions (default:
    // its sessions folder). False when there are none.
    bool importPuttySessions(const QString& folder = QString());
    // Replace the group "Shell sessions" by the detected shells; false, and
    // the group kept, when none is found.
    bool importShellSessions(const QString& shellsFile = "/etc/shells");
    // The uuid of the first saved session labelled as the user's shell ($SHELL,
    // case ignored); empty when there is none.
    QString defaultShellSessionUuid() const;

    // The program's reader of what a language system brings with it (its
    // tools file), run when a view first selects the system; a file that
    // cannot be used is reported to the user. Once, at start-up.
    static void installTerminalLanguageLoader();
    // Every folder of the kit's "schemes" folder with a readable description.
    void loadTerminalLanguages(const QString& folder = QString());
    bool loadTerminalLanguage(const QString& folderPath, const QString& folderName);
    // Reads the language's grammars on first use; true only then.
    bool completeTerminalLanguage(LanguageSystem* language);
    // The language whose "System" equals the name in lower case; null for none.
    LanguageSystem* terminalLanguage(const QString& name) const;
    const std::vector<std::shared_ptr<LanguageSystem>>& terminalLanguages() const { return terminalLanguages_; }

    // Every "*.protocol" file of the kit's "protocols" folder; the Telnet one
    // gives telnetProtocol its pattern.
    void loadProtocols(const QString& folder = QString());
    // False, with the reason among definitionProblems, when the file is
    // refused; a file of another protocol is read and ignored.
    bool loadProtocol(const QString& path, const QString& baseName);
    // Lives as long as the store; read by every Telnet session.
    const ProtocolFile* telnetProtocol() const { return telnetProtocol_.get(); }
    // Why definition files (protocols, language systems) were refused.
    QStringList definitionProblems() const { return definitionProblems_; }

private:
    JsonArrayFile& sessionsFile();
    int indexOfSession(const QString& uuid) const;
    // Every change of the session list calls it: it drops what was worked out from the list.
    void sessionsChanged();
    static quint64 newSessionsVersion();
    void markSessionViewsDeleted(const QString& uuid, const QString& label);
    Json::Value& urlSessions();
    static QStringList sessionIconIds();
    bool writeSessions(const SessionList& sessions, QString* failure);
    bool storedSecretsDecrypt(const QByteArray& keyBlock, bool* anySecret) const;
    void storeVerifier(const QByteArray& keyBlock);

    QByteArray masterKeyBlock_;
    bool masterKeyReadOnly_ = false;
    std::unique_ptr<ConfigDocument> sessionDefaults_;
    std::unique_ptr<Json::Value> quickBar_;
    std::unique_ptr<JsonArrayFile> quickBarFile_;
    std::unique_ptr<SessionList> userSessions_;
    mutable QStringList sessionGroups_;
    mutable bool sessionGroupsKnown_ = false;
    quint64 sessionsVersion_ = newSessionsVersion();
    std::unique_ptr<JsonArrayFile> sessionsFile_;
    std::unique_ptr<Json::Value> urlSessions_;
    std::unique_ptr<TermDefinitionList> termDefinitions_;
    std::unique_ptr<QTemporaryDir> tempFolder_;

    // Shared pointers: the store's own source needs no complete type to free them.
    static std::shared_ptr<ProtocolFile> makeTelnetProtocol();
    std::shared_ptr<ProtocolFile> telnetProtocol_ = makeTelnetProtocol();
    std::vector<std::shared_ptr<LanguageSystem>> terminalLanguages_;
    QStringList definitionProblems_;
};
