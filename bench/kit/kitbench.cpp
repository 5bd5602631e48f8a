/*
 * Times how a filtered list reacts to typing. A run generates its rows, can write them to a file,
 * and loads them into a list view whose filter field is on screen with it. It then measures the
 * opening refresh and each character of the query in turn, draining the event loop inside each
 * measurement so that queued work is counted. The results go to standard output as one name and
 * value per line. Bad arguments end the run with 2, a dump that cannot be written with 1.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTextStream>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "widgets/LineEdit.h"
#include "widgets/ListModel.h"
#include "widgets/ListView.h"
#include "widgets/SortFilterProxyModel.h"

namespace {

// Deterministic rows: source paths and identifiers from a fixed vocabulary,
// so every run and every peer sees the same rows.
QStringList generateRows(int count)
{
    static const char* const words[] = {
        "widget", "model", "view",   "editor", "session", "transfer", "layout", "cursor", "buffer",
        "tab",    "group", "filter", "proxy",  "list",    "tree",     "item",   "delegate", "socket",
        "shell",  "theme", "icon",   "menu",   "status",  "message",  "bar",    "scroll", "text",
        "search", "regex", "storage", "piece", "document", "window",  "kit",    "action", "key",
    };
    static const char* const extensions[] = {".cpp", ".h", ".json", ".md", ".txt"};
    const int wordCount = static_cast<int>(sizeof(words) / sizeof(words[0]));
    // A xorshift generator: the state must not be zero, since shifting and xoring zero gives zero
    // forever. The fixed start makes each run draw the same numbers.
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    auto next = [&state](int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<uint64_t>(bound));
    };
    QStringList rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString row;
        if (next(3) == 0) {
            // An identifier: camel case.
            const int parts = 2 + next(3);
            // Two to four words, each after the first with a capital: "tab", "model", "view" give
            // "tabModelView".
            row = QString::fromLatin1(words[next(wordCount)]);
            for (int p = 1; p < parts; ++p) {
                QString word = QString::fromLatin1(words[next(wordCount)]);
                word[0] = word[0].toUpper();
                row += word;
            }
        } else {
            // One to four folders, then two words and an extension, as in "shell/tab_icon.cpp".
            // The bound 5 below must match the number of extensions.
            const int depth = 1 + next(4);
            for (int d = 0; d < depth; ++d)
                row += QString::fromLatin1(words[next(wordCount)]) + '/';
            row += QString::fromLatin1(words[next(wordCount)]) + '_' + QString::fromLatin1(words[next(wordCount)])
                + QString::fromLatin1(extensions[next(5)]);
        }
        rows << row;
    }
    return rows;
}

// One key as a person types it: the press reaches the filter field, and the
// key counts as done once the list has filtered, ranked and painted, that is
// when the event loop has nothing left to do.
double typeKey(QWidget* field, QChar key)
{
    QElapsedTimer timer;
    timer.start();
    // The key code is 0, so the character travels only as the event's text.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(key));
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(key));
    QApplication::sendEvent(field, &press);
    QApplication::sendEvent(field, &release);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    if (argc < 3 || std::strcmp(argv[1], "filter") != 0) {
        std::fprintf(stderr, "usage: kitbench filter ROWS [--dump FILE] [--query TEXT]\n");
        return 2;
    }
    // Qt reads the platform when QApplication is constructed, so this has to come first. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = std::atoi(argv[2]);
    BenchContext::print(QStringLiteral("%1 generated rows").arg(count), QString());
    QString query = QStringLiteral("sesbuf");
    QString dump;
    // Options are read in pairs: an unknown one is skipped together with its value, and a last one
    // without a value is ignored.
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dump") == 0)
            dump = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--query") == 0)
            query = QString::fromLocal8Bit(argv[i + 1]);
    }
    // At least one key must be typed, because the report reads keys.front() and matches.back() and
    // divides by the number of keys.
    if (query.isEmpty()) {
        std::fprintf(stderr, "the query is empty\n");
        return 2;
    }

    const QStringList rows = generateRows(count);
    if (!dump.isEmpty()) {
        QFile file(dump);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dump));
            return 1;
        }
        // Declared after the file, the stream is destroyed before it and flushes its buffered rows
        // while the file is still open.
        QTextStream out(&file);
        for (const QString& row : rows)
            out << row << '\n';
    }

    auto* model = new ListModel;
    auto* items = new ListModel::Items;
    for (const QString& text : rows) {
        auto* row = new ListModel::Row;
        (*row)[Qt::DisplayRole] = text;
        items->append(row);
    }
    model->setItems(items);

    // A pick list as the program builds one: a filter field bound to the list,
    // filtering on every key, on screen.
    QWidget pickList;
    auto* layout = new QVBoxLayout(&pickList);
    auto* field = new LineEdit(&pickList);
    auto* view = new ListView(&pickList, true);
    layout->addWidget(field);
    layout->addWidget(view);
    view->setItemModel(model, true);
    view->setFilterEdit(field, false);
    pickList.resize(600, 400);
    pickList.show();
    field->setFocus();
    // Handles the events pending from show and setFocus now, so that they do not count towards the
    // opening time.
    QCoreApplication::processEvents();
    // Opening: the list shows every row, the best three first.
    QElapsedTimer opening;
    opening.start();
    view->refreshFilter(true);
    // The refresh counts as running for as long as the view has its updates switched off.
    while (!view->updatesEnabled())
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    const double openMs = static_cast<double>(opening.nsecsElapsed()) / 1e6;

    std::vector<double> keys;
    std::vector<int> matches;
    for (const QChar key : query) {
        keys.push_back(typeKey(field, key));
        // The count belongs to the prefix typed so far: with "sesbuf" the third entry is for
        // "ses".
        matches.push_back(view->proxy()->rowCount());
    }

    // The first key is reported apart from the rest. Times of 9, 4 and 6 ms give first 9, later 6,
    // worst 9 and a mean of 6.33; a query of one key gives later 0.
    const double later = keys.size() > 1 ? *std::max_element(keys.begin() + 1, keys.end()) : 0.0;
    double sum = 0;
    for (double ms : keys)
        sum += ms;
    std::printf("rows %d\n", count);
    std::printf("open_ms %.2f\n", openMs);
    for (size_t k = 0; k < keys.size(); ++k) {
        std::printf("key%zu_matches %d\n", k + 1, matches[k]);
        std::printf("key%zu_ms %.2f\n", k + 1, keys[k]);
    }
    std::printf("first_key_ms %.2f\n", keys.front());
    std::printf("later_key_max_ms %.2f\n", later);
    std::printf("worst_key_ms %.2f\n", std::max(keys.front(), later));
    std::printf("matches %d\n", matches.back());
    const QModelIndex best = view->model()->index(0, 0);
    std::printf("best %s\n", matches.back() > 0 ? qPrintable(best.data().toString()) : "");
    std::printf("ms_per_key %.2f\n", sum / static_cast<double>(keys.size()));
    return 0;
}
