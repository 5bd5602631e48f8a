#pragma once

#include <json/value.h>

#include <QDialog>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>

class CategoryPage;
class CategoryTree;
class ComboBox;
class CTerminalConfig;
class EnvironmentDialog;
class ForwardingDialog;
class IconSelector;
class IntValidator;
class LineEdit;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDialogButtonBox;
class QHBoxLayout;
class QLineEdit;
class QListWidget;
class QModelIndex;
class QLabel;
class QRegularExpressionValidator;
class QSpinBox;
class QStackedLayout;
class QStackedWidget;
class QStandardItem;
class QTabBar;
class QTableWidget;
class QValidator;
class QVBoxLayout;
class QWidget;
class SafeEdit;
class SessionChoiceCombo;
class SessionChoiceModel;

// Edits one session's settings on a private working copy (`session`, a flat
// object of dotted keys). Every control writes into that copy at once; the
// session store sees nothing until the dialog is accepted, when storeSession
// completes the copy and saves it as a whole. Cancel drops the copy with the
// dialog, so nothing a page did survives a rejection.
//
// Pages are built on the first selection of their category and live as long
// as the dialog. Their builders are spread over files by page; the editors
// (create*Box, createLineEdit, bindWidget) are the only way a page binds a
// control to a key, so that defaults, deferred loads and the synchronisation
// of keys shown on several pages behave alike everywhere.
//
// GUI thread only.
class SessionDialog : public QDialog {
    Q_OBJECT

public:
    enum Protocol { SSH = 0, Telnet = 1, Tcp = 2, Serial = 3, Shell = 4 };

    // A null or empty settings value makes a new session ("Connect").
    SessionDialog(const QString& title, const Json::Value& settings, QWidget* parent = nullptr);
    ~SessionDialog() override;

    QString sessionUuid() const { return sessionUuid_; }

    void accept() override;
    // Completes the working copy and saves it through the session store. A
    // newly typed proxy password is sealed first, which may ask once for the
    // master password.
    void storeSession();

    void showProtocol(int protocol);
    CategoryPage* pageFor(int protocol, const QString& category);
    void selectCategory(const QString& name);
    void updateAcceptButton();

    int storedProtocol() const;
    int currentProtocol() const;
    // Null for a protocol without target or port.
    const char* targetKey() const;
    const char* portKey() const;
    void copyValue(const char* from, const char* to);
    static QString protocolName(int protocol);

    // The store the dialog reads defaults and groups from and saves into:
    // the program's one unless a test installs its own.
    static CTerminalConfig* store();
    static void setStore(CTerminalConfig* store);
    // How the master key is made available (create: a first master password
    // may be chosen); the application's request unless a test installs its own.
    using MasterKeyRequest = std::function<bool(bool create)>;
    static void setMasterKeyRequest(MasterKeyRequest request);

    // ---- working copy access, for pages that read or write a key directly
    QString sessionText(const char* key) const;
    bool hasSessionValue(const char* key) const;
    void setSessionValue(const char* key, const Json::Value& value);
    void removeSessionValue(const char* key);
    // Wrong-typed members read as absent (ok false), never throw.
    // The session defaults of the store (shipped over built-in); invalid when none.
    QVariant sessionDefault(const char* key) const;

    // ---- editors
    LineEdit* createLineEdit(const char* key, const QString& objectName = QString());
    ComboBox* createComboBox(const char* key, const QString& objectName = QString());
    QCheckBox* createCheckBox(const QString& text, const char* key);
    QSpinBox* createSpinBox(const char* key, int minimum, int maximum);
    IconSelector* createIconSelector(const char* iconKey);
    void bindWidget(QWidget* widget, const QString& key);
    void syncProperty(const QString& key, const QVariant& value);
    static void setComboValidator(ComboBox* combo, QValidator* validator);
    void loadComboBox(ComboBox* combo, const char* key, const QString& value);
    void storeComboBoxItem(ComboBox* combo, const char* key, int index);

    // ---- terminal choosers and terminal page
    ComboBox* createTermCombo();
    ComboBox* createSystemCombo();
    ComboBox* createCharsetCombo();
    CategoryPage* createTerminalPage();

    // ---- session page and its shared pieces
    CategoryPage* createSessionPage(int defaultPort);
    ComboBox* createGroupCombo();
    ComboBox* createDataTypeCombo();
    void installLabelValidator(QLineEdit* edit);

    // ---- connection and proxy pages
    CategoryPage* createConnectionPage();
    CategoryPage* createProxyPage();
    SessionChoiceCombo* createJumpServerCombo(const char* key);
    void loadProxyType();
    void storeProxyType(int proxyType, bool checked);

    // ---- SSH authentication and algorithm pages
    CategoryPage* createAuthenticationPage();
    void clearSavedAuthentication();
    CategoryPage* createCiphersPage();
    CategoryPage* createKeyExchangePage();
    CategoryPage* createMacHashesPage();
    CategoryPage* createPublicKeysPage();
    // The ordered list of one algorithm key: ticked names are stored in list
    // order, unticked ones are left out (switched off).
    QVBoxLayout* createOrderList(const QString& label, const char* key, const QStringList& names);

    // ---- tunnels page and forwarding dialog
    CategoryPage* createTunnelsPage();
    void loadTunnels();
    void saveTunnels();
    void openForwardingDialog(ForwardingDialog* dialog, int row);
    void applyForwardingDialog(ForwardingDialog* dialog, int row);
    void modifyForwarding();
    void removeForwarding();

    // ---- X11 page
    CategoryPage* createX11Page();
    void loadX11State();

    // ---- window and selection pages
    CategoryPage* createWindowPage();
    CategoryPage* createSelectionPage();
    ComboBox* createCaretStyleCombo();

    // ---- serial pages
    CategoryPage* createSerialSessionPage();
    CategoryPage* createSerialProtocolPage();
    ComboBox* createSerialPortCombo();
    ComboBox* createBaudRateCombo();
    ComboBox* createDataBitsCombo();
    ComboBox* createParityCombo();
    ComboBox* createStopBitsCombo();
    ComboBox* createFlowControlCombo();

    // ---- shell and process pages, environment dialog
    CategoryPage* createShellSessionPage();
    ComboBox* createShellCombo();
    void applyDetectedShell(int index);
    void chooseShellSystem(const QString& text);
    CategoryPage* createProcessPage();
    void loadEnvironment();
    void saveEnvironment();
    void openEnvironmentDialog(EnvironmentDialog* dialog, int row);
    void applyEnvironmentDialog(EnvironmentDialog* dialog, int row);
    void modifyEnvironmentVariable();
    void removeEnvironmentVariable();

    // ---- keyboard page
    CategoryPage* createKeyboardPage();
    QButtonGroup* createKeyChoiceGroup();
    QButtonGroup* createOtherKeysGroup();
    QHBoxLayout* bindKeyChoiceGroup(const char* key, QButtonGroup* group);
    void storeKeyChoice(const char* key, int id, bool checked);

    // ---- logging page
    CategoryPage* createLoggingPage();
    void loadLogChoices();
    void storeLogChoice(bool checked, const char* key, int value);
    void browseLogFile();

    // ---- modem page
    CategoryPage* createModemPage();
    ComboBox* createUploadProtocolCombo();
    void loadPacketSizes();
    void storeXModemPacketSize(int id, bool checked);
    void storeYModemPacketSize(int id, bool checked);

    // The working copy; pages read and write it directly or through the editors.
    Json::Value session;

    QDialogButtonBox* buttonBox = nullptr;
    IntValidator* integerValidator = nullptr;
    QRegularExpressionValidator* labelValidator = nullptr;
    QStackedWidget* categoryStack = nullptr;
    QStackedWidget* pageStack = nullptr;
    QTabBar* protocolTabs = nullptr;

    // Shared pages: one object for every protocol that shows them.
    CategoryPage* connectionPage = nullptr;
    CategoryPage* modemPage = nullptr;
    CategoryPage* proxyPage = nullptr;
    CategoryPage* keyboardPage = nullptr;
    CategoryPage* loggingPage = nullptr;
    CategoryPage* terminalPage = nullptr;
    CategoryPage* windowPage = nullptr;
    CategoryPage* selectionPage = nullptr;

    QHash<QString, QVariant> syncedValues;
    QMultiHash<QString, QWidget*> boundWidgets;
    QMap<int, CategoryTree*> categoryTrees;
    QMap<QByteArray, CategoryPage*> pages;

    // Controls of the pages that their load and store handlers reach.
    QButtonGroup* proxyTypeGroup = nullptr;
    QTableWidget* tunnelsTable = nullptr;
    // Records and lines the tables cannot show, written back verbatim.
    QStringList keptTunnelRecords;
    QStringList keptEnvironmentLines;
    QButtonGroup* x11DisplayGroup = nullptr;
    QButtonGroup* x11ProtocolGroup = nullptr;
    LineEdit* x11DisplayEdit = nullptr;
    ComboBox* shellCombo = nullptr;
    QTableWidget* environmentTable = nullptr;
    QButtonGroup* logTypeGroup = nullptr;
    QButtonGroup* logOptionGroup = nullptr;
    LineEdit* logFileEdit = nullptr;
    QButtonGroup* xmodemPacketGroup = nullptr;
    QButtonGroup* ymodemPacketGroup = nullptr;

signals:
    void properptySynchronized(const QString& property, const QVariant& value);
    void sessionIconChanged(const QString& property, const QString& iconName);

private:
    void buildFrame();
    void connectSignals();
    void showCategoryPage(const QModelIndex& current);
    CategoryTree* categoryTreeFor(int protocol);
    CategoryPage* buildPage(int protocol, const QString& category);
    CategoryPage* createEmptyPage();
    void storeLineEditText(const char* key, const QString& text);
    void loadLineEdit(LineEdit* edit, const char* key);
    bool requestMasterKey(bool create) const;
    // The proxy password: typed into a SafeEdit, sealed once when the dialog
    // is accepted, never held in the working copy in clear.
    SafeEdit* createProxyPasswordEdit();
    void loadProxyPassword();
    void storeProxyPassword();
    void writeFirstChoice(ComboBox* combo, const char* key, bool byData);

    QString sessionUuid_;
    QStackedLayout* proxyStack_ = nullptr;
    // The stored SSH sessions a jump server can be, shared by the four boxes.
    SessionChoiceModel* jumpServerModel_ = nullptr;
    QList<QWidget*> proxySettingEditors_;
    SafeEdit* proxyPasswordEdit_ = nullptr;
    QLabel* proxyPasswordNote_ = nullptr;
    bool proxyPasswordEdited_ = false;
    bool loadingProxyPassword_ = false;
    // The stored password could not be decrypted, so the field shows nothing
    // and an empty field means "keep it".
    bool proxyPasswordLocked_ = false;
};
