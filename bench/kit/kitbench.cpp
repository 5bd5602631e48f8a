#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTextStream>

#include <cstdio>
#include <cstring>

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
            row = QString::fromLatin1(words[next(wordCount)]);
            for (int p = 1; p < parts; ++p) {
                QString word = QString::fromLatin1(words[next(wordCount)]);
                word[0] = word[0].toUpper();
                row += word;
            }
        } else {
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

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3 || std::strcmp(argv[1], "filter") != 0) {
        std::fprintf(stderr, "usage: kitbench filter ROWS [--dump FILE] [--query TEXT]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int count = std::atoi(argv[2]);
    QString query = QStringLiteral("sesbuf");
    QString dump;
    for (int i = 3; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--dump") == 0)
            dump = QString::fromLocal8Bit(argv[i + 1]);
        else if (std::strcmp(argv[i], "--query") == 0)
            query = QString::fromLocal8Bit(argv[i + 1]);
    }

    const QStringList rows = generateRows(count);
    if (!dump.isEmpty()) {
        QFile file(dump);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dump));
            return 1;
        }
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

    // The list the pick lists use: filter, then rank the best visible rows.
    ListView view(nullptr, true);
    view.setItemModel(model, true);
    SortFilterProxyModel* proxy = view.proxy();

    QElapsedTimer timer;
    timer.start();
    int shown = 0;
    for (int k = 1; k <= query.size(); ++k) {
        proxy->setFilterText(query.left(k));
        if (proxy->rowCount() > 0)
            proxy->rankRows(view.visibleRows());
        shown = proxy->rowCount();
    }
    const double perKey = static_cast<double>(timer.nsecsElapsed()) / 1e6 / query.size();
    std::printf("rows %d\n", count);
    std::printf("matches %d\n", shown);
    std::printf("best %s\n", shown > 0 ? qPrintable(proxy->index(0, 0).data().toString()) : "");
    std::printf("ms_per_key %.2f\n", perKey);
    return 0;
}
