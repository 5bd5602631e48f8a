// See CMakeLists.txt for what this measures and prints.
#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "dialogs/CategoryPage.h"
#include "dialogs/CategoryTree.h"
#include "dialogs/SessionChoiceModel.h"
#include "dialogs/SettingDialog.h"
#include "dialogs/session/SessionDialog.h"
#include "kit/KitClasses.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "panes/SessionPane.h"
#include "session/CTerminalConfig.h"
#include "session/SessionList.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"
#include "widgets/ProxyStyle.h"
#include "widgets/TreeView.h"

#include <json/value.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Takes the resident memory from the "VmRSS:" line, whose number is in KiB. The result is -1 when
// the file cannot be opened or holds no such line.
long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // Files under /proc report a size of 0, so the whole text is read first and split afterwards,
    // not read line by line up to an end of file.
    for (const QByteArray& line : status.readAll().split('\n')) {
        // For "VmRSS:   20480 kB", mid(6) drops the label, trimmed() drops the blanks and the
        // first field gives 20480.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Appends the item texts below parent depth first, each item ahead of its own children; an item
// without rows ends the recursion. The list is not cleared here, so the caller passes an empty
// one.
void names(const QStandardItem* parent, QStringList* out)
{
    for (int row = 0; row < parent->rowCount(); ++row) {
        *out << parent->child(row)->text();
        names(parent->child(row), out);
    }
}

// The figure's name: letters and digits only, words joined by "_".
QByteArray figureName(const QString& text)
{
    QByteArray name;
    // One character gives one byte and runs are not merged: "A / B" becomes "A___B".
    for (const QChar c : text)
        name += c.isLetterOrNumber() ? char(c.toLatin1()) : '_';
    return name;
}

// A terminal window with nothing but its kind, for the settings dialog.
class BenchKitWindow : public KitWindow {
public:
    BenchKitWindow() { setObjectName(QStringLiteral("TerminalWindow")); }
    QStringList barNames() const override { return {}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return nullptr; }
    void onInitialized() override {}
};

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set before that. Offscreen, the dialogs and popups need no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        std::fprintf(stderr, "usage: sessionsbench SESSIONS-FILE [--app FOLDER]\n");
        return 2;
    }
    QString app = QStringLiteral(ARDVANE_SOURCE_ROOT "/resources");
    // The bound keeps argv[i + 1] in range: a final "--app" without a folder is passed over and
    // the default stays. If the option is repeated, the last one counts.
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--app") == 0)
            app = QString::fromLocal8Bit(argv[i + 1]);
    }
    BenchContext::requireReadable("sessionsbench", QString::fromLocal8Bit(argv[1]));
    BenchContext::print(BenchContext::describe(QString::fromLocal8Bit(argv[1])),
                        QStringLiteral("the program with an empty profile (sessions/run)"));
    // The store is loaded from a copy in this folder, not from the file named on the command line.
    // Being declared ahead of the application object, the folder is removed after that object is
    // gone.
    QTemporaryDir profiles;
    qputenv("ARDVANE_PROFILES", profiles.path().toLocal8Bit());
    const QString sessionsFile = profiles.path() + "/default.v10/terminal/user.sessions";
    // QFile::copy creates no folders, so the path has to exist first.
    QDir().mkpath(profiles.path() + "/default.v10/terminal");
    if (!QFile::copy(QString::fromLocal8Bit(argv[1]), sessionsFile)) {
        std::fprintf(stderr, "cannot copy the sessions file\n");
        return 1;
    }
    const qint64 fileBytes = QFileInfo(sessionsFile).size();
    AppPaths::setApplicationFolder(app);
    SuperApplication application(argc, argv, SuperApplication::StartUp::Manual);
    application.setup(new ProxyStyle(QStringLiteral("fusion"))); // the program's style
    CGlobalConfig::createAtStartUp();
    // Taken once the application is set up but before the sessions are loaded, so store_rss_mb is
    // the growth from loading: 60000 KiB here and 80480 KiB afterwards print 20.0.
    const long baseKiB = residentKiB();

    QElapsedTimer clock;
    clock.start();
    // The program's one store, which the settings dialog reads too.
    CTerminalConfig& store = *CTerminalConfig::instance();
    // The clock has been running since before instance(), so load_ms covers getting the store as
    // well as loading it.
    store.loadConfig();
    const SessionList* sessions = store.userSessions();
    std::printf("sessions %d\n", sessions ? sessions->size() : 0);
    // Read before any dialog opens, so the figure tells how many sessions loading alone has
    // parsed.
    std::printf("sessions_parsed %d\n", sessions ? sessions->parsedCount() : 0);
    std::printf("file_mb %.1f\n", double(fileBytes) / 1e6);
    std::printf("load_ms %lld\n", static_cast<long long>(clock.elapsed()));
    std::printf("store_rss_mb %.1f\n", double(residentKiB() - baseKiB) / 1024);
    SessionDialog::setStore(&store);
    // Answers false at once, so a request for the master key cannot leave the run waiting for
    // input.
    SessionDialog::setMasterKeyRequest([](bool) { return false; });

    clock.restart();
    auto* dialog = new SessionDialog(QStringLiteral("New Session"), Json::Value());
    dialog->show();
    // show() leaves layout and painting to events; handling them here puts that work into the
    // figure.
    QCoreApplication::processEvents();
    std::printf("new_session_ms %lld\n", static_cast<long long>(clock.elapsed()));

    qint64 slowest = 0;
    for (int tab = 0; tab < dialog->protocolTabs->count(); ++tab) {
        clock.restart();
        // A tab bar emits no change signal for the index it already has, so the tab that is
        // current when the dialog opens is timed for little more than a round of events.
        dialog->protocolTabs->setCurrentIndex(tab);
        QCoreApplication::processEvents();
        const QString protocol = SessionDialog::protocolName(dialog->protocolTabs->tabData(tab).toInt());
        std::printf("tab_%s_ms %lld\n", figureName(protocol).constData(), static_cast<long long>(clock.elapsed()));
        // Looked up only after the tab change, because it takes whatever tree the stack shows now.
        // With another widget or model the list of categories stays empty and the tab prints no
        // page figures.
        auto* tree = dynamic_cast<CategoryTree*>(dialog->categoryStack->currentWidget());
        auto* model = tree ? qobject_cast<QStandardItemModel*>(tree->itemModel()) : nullptr;
        QStringList categories;
        if (model)
            names(model->invisibleRootItem(), &categories);
        for (const QString& category : categories) {
            clock.restart();
            dialog->selectCategory(category);
            QCoreApplication::processEvents();
            // Kept in a variable so that the printed figure and the maximum come from one reading
            // of the clock.
            const qint64 elapsed = clock.elapsed();
            slowest = std::max(slowest, elapsed);
            std::printf("page_%s_%s_ms %lld\n", figureName(protocol).constData(), figureName(category).constData(),
                        static_cast<long long>(elapsed));
        }
    }
    std::printf("slowest_page_ms %lld\n", static_cast<long long>(slowest));
    // Opening a jump-server box reads the whole list of SSH sessions.
    if (QWidget* proxy = dialog->pageFor(SessionDialog::SSH, QStringLiteral("Proxy"))) {
        // This is the first combo box found anywhere below the page; without one, no jump figure
        // is printed.
        if (auto* box = proxy->findChild<QComboBox*>()) {
            // The list is loaded by hand before the popup opens, so that filling it and showing it
            // get separate figures.
            clock.restart();
            if (auto* list = qobject_cast<SessionChoiceModel*>(box->model()))
                list->load();
            std::printf("jump_list_ms %lld\n", static_cast<long long>(clock.elapsed()));
            clock.restart();
            box->showPopup();
            QCoreApplication::processEvents();
            std::printf("jump_popup_ms %lld\n", static_cast<long long>(clock.elapsed()));
            // One row of the box is not counted as a server: 501 rows print 500.
            std::printf("jump_servers %d\n", box->count() - 1);
            // A typed letter no session starts with is looked for in every row.
            clock.restart();
            box->view()->keyboardSearch(QStringLiteral("~"));
            std::printf("jump_search_miss_ms %lld\n", static_cast<long long>(clock.elapsed()));
            box->hidePopup();
            // The box of the next dialog, the sessions unchanged.
            SessionChoiceModel again(&store, SessionChoiceModel::LabelledSshSession, nullptr);
            // Restarted after the model is constructed, so only load() is timed.
            clock.restart();
            again.load();
            std::printf("jump_list_again_ms %lld\n", static_cast<long long>(clock.elapsed()));
        }
    }
    // The dialog's widgets are gone before the settings dialog is timed and before rss_mb is read.
    delete dialog;

    // The settings dialog opens on its Application page, whose four start-up
    // session boxes offer every stored session.
    BenchKitWindow window;
    clock.restart();
    auto* settings = new SettingDialog(&window);
    settings->show();
    QCoreApplication::processEvents();
    std::printf("settings_dialog_ms %lld\n", static_cast<long long>(clock.elapsed()));
    // The menu of a tab row's "+" button, whose first entry is New Session.
    KitClasses::registerWindow<TerminalWindow>(kitNameOf(KitKind::Terminal));
    KitClasses::registerView<TerminalView>(kitNameOf(KitKind::Terminal));
    KitClasses::registerPane<SessionPane>(QStringLiteral("SessionPane"), {QStringLiteral("TerminalWindow")});
    auto* main = new MainWindow;
    main->initialize();
    main->addKit(kitNameOf(KitKind::Terminal), true, QByteArray());
    if (auto* terminal = qobject_cast<TerminalWindow*>(main->findKit(kitNameOf(KitKind::Terminal)))) {
        clock.restart();
        // Building the menu is timed, not showing it. The pointer frees the menu at the end of
        // this block, before the main window is deleted.
        std::unique_ptr<QMenu> menu(terminal->newTabMenu());
        std::printf("new_tab_menu_ms %lld\n", static_cast<long long>(clock.elapsed()));
        // The session pane fills its tree while the window is up: how long
        // until the tree shows, and the longest the event loop waited meanwhile.
        terminal->setPaneVisible(QStringLiteral("SessionPane"), true);
        if (auto* pane = qobject_cast<SessionPane*>(terminal->findPane(QStringLiteral("SessionPane")))) {
            clock.restart();
            pane->loadIfPending();
            qint64 last = 0;
            qint64 stall = 0;
            // The tree's model is the sign that filling is done. Events are handled without
            // waiting for new ones, so the loop keeps turning and each gap between two turns is
            // time the event loop was busy.
            while (!pane->tree()->itemModel()) {
                QCoreApplication::processEvents();
                const qint64 now = clock.elapsed();
                // Turns that end at 4, 9, 50 and 52 ms have gaps of 4, 5, 41 and 2, so the stall
                // is 41. As last starts at 0, the first gap includes loadIfPending() itself.
                stall = std::max(stall, now - last);
                last = now;
            }
            std::printf("pane_tree_ms %lld\n", static_cast<long long>(clock.elapsed()));
            std::printf("pane_longest_stall_ms %lld\n", static_cast<long long>(stall));
        }
    }
    delete main;
    // Read with the main window deleted but the settings dialog still alive. Unlike store_rss_mb
    // this is the whole process, with no baseline taken off.
    const long rssKiB = residentKiB();
    std::printf("rss_mb %.1f\n", double(rssKiB) / 1024);
    // Bytes of memory per byte of sessions file: 102400 KiB for a file of 52428800 bytes print
    // 2.00.
    std::printf("rss_per_file %.2f\n", double(rssKiB) * 1024 / double(fileBytes));
    // The dialog was given a pointer to window, which lives until main returns, so the dialog goes
    // first.
    delete settings;
    SessionDialog::setStore(nullptr);
    return 0;
}
