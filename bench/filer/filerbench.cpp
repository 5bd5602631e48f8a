/*
 * Times the address bar and the file view over folders of many files and prints each figure as a
 * name and a number. The main function prepares temporary profile and data folders, an offscreen
 * application and a window with two bare kits, then takes one of four routes: one given folder,
 * the address bar alone, the file view over SFTP, or the full local run. The view's waits compare
 * its row count with the number of files expected, so whoever makes or counts a folder must pass
 * on the exact number. Widget figures include a forced paint, while the keystroke figures cover
 * building the item list and replacing the old one.
 */
#include "app/AppPaths.h"
#include "app/CGlobalConfig.h"
#include "app/CKitConfig.h"
#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "app/SuperApplication.h"
#include "filer/AddressBar.h"
#include "filer/AddressListModel.h"
#include "filer/AddressNameKeys.h"
#include "filer/BreadEdit.h"
#include "filer/FileTree.h"
#include "filer/FileView.h"
#include "filer/FolderListing.h"
#include "kit/KitClasses.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "session/CTerminalConfig.h"
#include "transfer/LocalTransfer.h"
#include "transfer/RemoteFileSystemModel.h"
#include "transfer/SftpTransfer.h"
#include "transport/SftpHandle.h"
#include "transport/SshBridge.h"
#include "widgets/FilterEdit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QUuid>

#include <json/value.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The least a kit window needs as its configuration: loading and writing history report success
// without reading or storing anything.
class BenchKitConfig : public CKitConfig {
public:
    // The pointer is kept, not the text, so the name must outlive the object; both users pass
    // string literals.
    explicit BenchKitConfig(const char* name) : name_(name) {}
    const char* kitName() const override { return name_; }
    bool loadData() override { return true; }
    bool writeHistory() override { return true; }

private:
    const char* name_;
};

// Built at the first call and then shared, so every window of this kit sees the same object. The
// function itself serves as a template argument below.
BenchKitConfig& editorConfig()
{
    static BenchKitConfig config("Editor");
    return config;
}

BenchKitConfig& terminalConfig()
{
    static BenchKitConfig config("Terminal");
    return config;
}

// Taking the accessor as a template argument gives each kit its own window class with a
// constructor of the same shape, so both can be registered by type. The object name follows from
// the kit, as in "EditorWindow".
template <BenchKitConfig& (*Config)()>
class BenchWindow : public KitWindow {
public:
    explicit BenchWindow(QWidget* parent) : KitWindow(parent)
    {
        setObjectName(QString::fromLatin1(Config().kitName()) + QStringLiteral("Window"));
    }
    QStringList barNames() const override { return {}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return &Config(); }
    void onInitialized() override {}
};

// Reads nanoseconds because single keystrokes and frames can take less than the whole milliseconds
// that elapsed() counts.
double msSince(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes a copy, so sorting leaves the caller's values in their measured order. The index is p
// times the count, cut to a whole number and held to the last element: 9 values at 0.95 give 8.55,
// so index 8, the largest.
double percentile(std::vector<double> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1, size_t(p * double(values.size())))];
}

// Runs the event loop until the condition holds, or returns false once the time is up. A condition
// that already holds returns before any event is handled, and one that is constantly false makes a
// plain pause with events running. The limit is looked at between rounds, so one long handler can
// overrun it.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Empty files are enough: the listing and the list are what is measured.
// Their times are shuffled against their names, so that sorting by time
// and then by name each moves every row.
void makeFiles(const QString& folder, int count)
{
    QDir().mkpath(folder);
    const QByteArray base = QFile::encodeName(folder);
    for (int i = 0; i < count; ++i) {
        const QByteArray name = base + "/file" + QByteArray::number(i) + ".txt";
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0)
            continue;
        struct timespec times[2] = {};
        // Leaves the access time as it is; the modification time alone is set.
        times[0].tv_nsec = UTIME_OMIT;
        // 7919 is a prime that divides none of the counts used here, so the remainders are all
        // different and no two files share a time. With 10000 files, numbers 1, 2 and 3 get
        // offsets 7919, 5838 and 3757. The product is taken in 64 bits because a million files
        // would overflow 32.
        times[1].tv_sec = 1000000000 + static_cast<time_t>(static_cast<int64_t>(i) * 7919 % count);
        ::futimens(fd, times);
        ::close(fd);
    }
}

// Narrows a bar showing a 30-level path from 1600 to 207 pixels in 200 steps of 7, so the crumbs
// have to be fitted anew at each width.
void crumbFit()
{
    AddressBar bar;
    QString path;
    for (int level = 0; level < 30; ++level)
        path += QStringLiteral("/folder%1").arg(level);
    bar.resize(1600, 30);
    bar.show();
    bar.setLocalPath(path);
    // Lets the first show and layout finish, so they do not count in the first frame.
    waitFor([] { return false; }, 300);
    std::vector<double> frames;
    for (int step = 0; step < 200; ++step) {
        bar.resize(1600 - step * 7, 30);
        QElapsedTimer timer;
        timer.start();
        QCoreApplication::processEvents();
        bar.edit()->relayout();
        // Paints at once, inside the timed stretch; update() would only queue the paint.
        bar.repaint();
        frames.push_back(msSince(timer));
    }
    double sum = 0;
    for (double frame : frames)
        sum += frame;
    std::printf("crumb_fit_ms_worst %.2f\n", *std::max_element(frames.begin(), frames.end()));
    std::printf("crumb_fit_ms_mean %.2f\n", sum / double(frames.size()));
}

// Needs both kits in the window and a folder of at least 100000 files, the number the wait below
// looks for. Typing is imitated by asking for the items of ever longer beginnings of one address,
// first for files, then for sessions.
void addressKeystrokes(MainWindow* window, const QString& folder)
{
    KitWindow* editor = window->findKit(kitNameOf(KitKind::Editor));
    FolderListing listing;
    const QString prefix = folder + QStringLiteral("/");
    // The result is dropped here; the wait that follows asks again until the listing is whole.
    listing.entries(prefix, QDir::Files);
    // The folder listed whole, and its names prepared for the first key.
    waitFor(
        [&] {
            QStringList names;
            // Fresh at each look, so a pointer that is set came from this very call.
            std::shared_ptr<const AddressNameKeys> keys;
            return listing.entries(prefix, QDir::Files, &names, &keys).size() >= 100000 && keys;
        },
        60000);
    const QString typed = prefix + QStringLiteral("file4242");
    std::vector<double> keys;
    // As in the pop-up, the list shown stays until the next one replaces it,
    // and the key is not done until the old one is gone.
    std::unique_ptr<AddressListModel> shown;
    const auto showItems = [&shown](std::unique_ptr<ListModel::Items> items) {
        auto model = std::make_unique<AddressListModel>(KitKind::Editor, nullptr);
        // Gives up ownership with release(), as setItems takes a bare pointer.
        model->setItems(items.release());
        // The assignment destroys the previous model, which puts its cost inside the caller's
        // timing.
        shown = std::move(model);
    };
    // Begins with the bare folder prefix and ends with the full name, which makes 9 keystrokes;
    // their 95th percentile is therefore the slowest one.
    for (int length = prefix.size(); length <= typed.size(); ++length) {
        QElapsedTimer timer;
        timer.start();
        showItems(AddressBar::buildAddressItems(typed.left(length), editor, nullptr, &listing));
        keys.push_back(msSince(timer));
    }
    std::printf("address_keystroke_ms_p95_folder_100000 %.2f\n", percentile(keys, 0.95));
    // Still the first key typed, since percentile sorted its own copy; the next figure skips it
    // for the same reason.
    std::printf("address_keystroke_ms_first_folder_100000 %.2f\n", keys.front());
    std::printf("address_keystroke_ms_later_worst_folder_100000 %.2f\n", *std::max_element(keys.begin() + 1, keys.end()));
    std::printf("address_rows_folder_100000 %lld\n",
                (long long)AddressBar::buildAddressItems(prefix, editor, nullptr, &listing)->size());

    // Spreads the sessions over 50 groups by remainder. Host 4207 falls in group 7, so the query
    // typed below names a session that exists.
    for (int i = 0; i < 5000; ++i) {
        Json::Value session(Json::objectValue);
        session["session.uuid"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
        session["session.label"] = QStringLiteral("host%1").arg(i).toStdString();
        session["session.group"] = QStringLiteral("group%1").arg(i % 50).toStdString();
        session["session.protocol"] = "ssh";
        session["session.target"] = QStringLiteral("user@host%1.example").arg(i).toStdString();
        CTerminalConfig::instance()->appendSession(session);
    }
    KitWindow* terminal = window->findKit(kitNameOf(KitKind::Terminal));
    const QString query = QStringLiteral("ssh://group7/host4207");
    keys.clear();
    // The query has 21 characters, so the 95th percentile is index 19, the second slowest key.
    for (int length = 1; length <= query.size(); ++length) {
        QElapsedTimer timer;
        timer.start();
        showItems(AddressBar::buildAddressItems(query.left(length), terminal, nullptr, nullptr));
        keys.push_back(msSince(timer));
    }
    std::printf("address_keystroke_ms_p95_sessions_5000 %.2f\n", percentile(keys, 0.95));
    std::printf("address_rows_sessions_5000 %lld\n",
                (long long)AddressBar::buildAddressItems(QStringLiteral("ssh"), terminal, nullptr, nullptr)->size());
}

// The figures of one folder in a file view over `transfer`; `over` names
// the back end in the figures' names ("" for the local one).
void browse(SuperTransfer& transfer, const QString& over, const QString& folder, int count)
{
    FileView view(&transfer);
    FilterEdit box;
    view.setFilterEdit(&box);
    view.resize(1000, 700);
    view.show();
    waitFor([] { return false; }, 50);
    // The view's path is compared with a slash at its end, so the folder must be passed without
    // one.
    const QString want = folder + QStringLiteral("/");
    // Makes the figures' suffix, such as "sftp_10000", or "10000" for the local back end.
    const QByteArray tag = (over + QString::number(count)).toLatin1();

    QElapsedTimer timer;
    timer.start();
    view.cd(folder, true);
    // Both tests are needed: the path shows that the view has moved to this folder, the rows that
    // something of it can be painted.
    waitFor([&] { return view.currentPath() == want && view.tree()->model()->rowCount() > 0; }, 600000);
    view.repaint();
    std::printf("first_rows_ms_%s %.1f\n", tag.constData(), msSince(timer));
    // The clock is not restarted, so this figure runs from the same cd and includes the time to
    // the first rows.
    waitFor([&] { return view.currentPath() == want && view.tree()->model()->rowCount() == count; }, 600000);
    view.repaint();
    std::printf("first_paint_ms_%s %.1f\n", tag.constData(), msSince(timer));

    // The view opens sorted by Name, and the files differ only in name and
    // time: Modified comes just before Name, so that both are whole sorts
    // (the other columns' keys are all equal).
    for (int column : {2, 3, 4, 5, 6, 1, 0}) {
        timer.restart();
        view.setSortIndicator(column, Qt::AscendingOrder);
        view.repaint();
        std::printf("sort_ms_%s_column_%d %.1f\n", tag.constData(), column, msSince(timer));
    }
    timer.restart();
    box.setText(QStringLiteral("file12"));
    // Calls the filter directly, so its work falls between the start of the clock and the paint.
    view.tree()->onFilterChanged(box.text());
    view.repaint();
    std::printf("filter_key_ms_%s %.1f\n", tag.constData(), msSince(timer));
    // Brings all rows back before the selection is timed; the clock restarts afterwards, so this
    // is not counted.
    view.tree()->onFilterChanged(QString());
    box.clear();

    timer.restart();
    view.tree()->selectAll();
    view.repaint();
    std::printf("select_all_status_ms_%s %.1f\n", tag.constData(), msSince(timer));
    // The box is declared after the view and so is destroyed first; the view must let go of it
    // before that.
    view.setFilterEdit(nullptr);
}

void browseLocally(const QString& folder, int count)
{
    LocalTransfer transfer(nullptr);
    browse(transfer, QString(), folder, count);
}

// The same folders through the SFTP back end, logged in with `key` to the
// server on the loopback `port` (run_sshd starts a private one), which
// serves this machine's own files.
bool browseOverSftp(quint16 port, const QString& key, const QString& folder, int count)
{
    QTemporaryDir sshFolder;
    QObject owner;
    // Belongs to the owner object, which is declared before the SFTP handle and the transfer.
    // Locals end in reverse order, so the transfer is gone before the bridge whose handle it uses.
    auto* bridge = new SshBridge(&owner);
    bool failed = false;
    QObject::connect(bridge, QOverload<int, QString>::of(&SuperBridge::error), [&failed](int, const QString& text) {
        std::fprintf(stderr, "filerbench: %s\n", qPrintable(text));
        failed = true;
    });
    bridge->setSshFolder(sshFolder.path() + QLatin1Char('/'));
    bridge->start(QStringLiteral("127.0.0.1"), port);
    // An error ends the wait too, instead of letting the 30 seconds run out.
    waitFor([&] { return bridge->state() == Tovik::Connected || failed; }, 30000);
    const QByteArray user = qgetenv("USER").isEmpty() ? QByteArray("root") : qgetenv("USER");
    // The login is tried only on a connected bridge, as the earlier tests cut the condition short.
    if (failed || bridge->state() != Tovik::Connected ||
        bridge->authPublicKey(key, QByteArray(), user) != Tovik::AuthSuccess) {
        std::fprintf(stderr, "filerbench: login to port %u refused\n", unsigned(port));
        return false;
    }
    std::unique_ptr<SftpHandle> sftp = bridge->openSftp();
    if (!sftp) {
        std::fprintf(stderr, "filerbench: no SFTP\n");
        return false;
    }
    SftpTransfer transfer(std::move(sftp), *bridge->handle(), nullptr);
    browse(transfer, QStringLiteral("sftp_"), folder, count);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    // Line buffering lets each figure appear when it is measured, even when the output goes to a
    // pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Must come before the application object, which picks its platform when it is constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    bool huge = false;
    // --browse FOLDER: only the file view over that folder (for run_peers).
    const char* browseOnly = nullptr;
    // --address: only the address bar's keystrokes.
    bool addressOnly = false;
    // --sftp PORT KEY: only the file view's figures, over SFTP (for run_sshd).
    quint16 sftpPort = 0;
    QString sftpKey;
    for (int i = 1; i < argc; ++i) {
        huge = huge || std::strcmp(argv[i], "--huge") == 0;
        addressOnly = addressOnly || std::strcmp(argv[i], "--address") == 0;
        if (std::strcmp(argv[i], "--browse") == 0 && i + 1 < argc)
            browseOnly = argv[i + 1];
        if (std::strcmp(argv[i], "--sftp") == 0 && i + 2 < argc) {
            // Text that is not a number gives 0, which also means that SFTP was not asked for.
            sftpPort = quint16(QByteArray(argv[i + 1]).toUInt());
            sftpKey = QString::fromLocal8Bit(argv[i + 2]);
        }
    }
    if (browseOnly)
        BenchContext::requireReadable("filerbench", QString::fromLocal8Bit(browseOnly), true);
    BenchContext::print(browseOnly ? BenchContext::describe(QString::fromLocal8Bit(browseOnly))
                                   : QStringLiteral("generated folders of empty files"),
                        browseOnly ? QStringLiteral("ls (filer/run_peers)") : QString());
    QTemporaryDir root;
    // Set before the application and its configuration are created, so that they find the
    // temporary folders, which are removed when main returns.
    qputenv("ARDVANE_PROFILES", (root.path() + QStringLiteral("/profiles")).toLocal8Bit());
    AppPaths::setApplicationFolder(root.path() + QStringLiteral("/app"));
    // tmpfs where the machine has one, so the disk is not what is measured.
    const QString shm = QStringLiteral("/dev/shm");
    QTemporaryDir files(QFileInfo(shm).isWritable() ? shm + QStringLiteral("/filerbench-XXXXXX")
                                                    : QDir::tempPath() + QStringLiteral("/filerbench-XXXXXX"));

    SuperApplication app(argc, argv, SuperApplication::StartUp::Manual);
    app.setup(nullptr);
    CGlobalConfig::createAtStartUp();
    KitClasses::registerWindow<BenchWindow<editorConfig>>(QStringLiteral("Editor"));
    KitClasses::registerWindow<BenchWindow<terminalConfig>>(QStringLiteral("Terminal"));
    auto* window = new MainWindow;
    // Each route deletes the window itself, so closing it must not do so as well.
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->initialize();
    window->addKit(kitNameOf(KitKind::Terminal), true, QByteArray());
    window->addKit(kitNameOf(KitKind::Editor), false, QByteArray());

    if (browseOnly) {
        // Resolves links and drops a slash at the end, the form in which browse expects the
        // folder.
        const QString folder = QFileInfo(QString::fromLocal8Bit(browseOnly)).canonicalFilePath();
        // Hidden entries and subfolders count too, because browse waits for exactly this many
        // rows.
        browseLocally(folder, int(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).size()));
        delete window;
        return 0;
    }
    if (addressOnly) {
        makeFiles(files.path() + QStringLiteral("/n100000"), 100000);
        addressKeystrokes(window, files.path() + QStringLiteral("/n100000"));
        delete window;
        return 0;
    }
    std::vector<int> sizes{10000, 100000};
    if (huge)
        sizes.push_back(1000000);
    if (sftpPort) {
        for (int count : sizes) {
            const QString folder = files.path() + QStringLiteral("/n%1").arg(count);
            makeFiles(folder, count);
            if (!browseOverSftp(sftpPort, sftpKey, folder, count)) {
                delete window;
                return 1;
            }
            // Removed before the next size is made, so the folders do not pile up in what may be
            // memory.
            QDir(folder).removeRecursively();
        }
        delete window;
        return 0;
    }
    crumbFit();
    for (int count : sizes)
        makeFiles(files.path() + QStringLiteral("/n%1").arg(count), count);
    // Uses the folder just made for the size 100000, which is in the list with or without --huge.
    addressKeystrokes(window, files.path() + QStringLiteral("/n100000"));
    for (int count : sizes)
        browseLocally(files.path() + QStringLiteral("/n%1").arg(count), count);
    delete window;
    return 0;
}
