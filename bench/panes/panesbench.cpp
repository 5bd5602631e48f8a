#include "BenchContext.h"
#include "app/ProcessSetup.h"
#include "panes/SessionSortFilterProxyModel.h"
#include "panes/SessionTreeDelegate.h"
#include "panes/SessionTreeModel.h"
#include "widgets/FilterEdit.h"
#include "widgets/TreeView.h"

#include <json/value.h>

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Deterministic sessions: the same labels, groups and targets every run.
Json::Value generateSession(int index, uint64_t& state)
{
    static const char* const words[] = {"web", "db", "cache", "mail", "build", "prod", "stage", "edge",
                                        "proxy", "auth", "queue", "search", "log", "api", "batch", "gw"};
    auto next = [&state](int bound) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int>(state % static_cast<uint64_t>(bound));
    };
    Json::Value session(Json::objectValue);
    session["session.uuid"] = "uuid-" + std::to_string(index);
    session["session.label"] = std::string(words[next(16)]) + "-" + words[next(16)] + "-" + std::to_string(index);
    session["session.group"] = std::string("Region") + std::to_string(next(8)) + ">" + words[next(16)];
    session["session.target"] = "user@host" + std::to_string(index);
    session["session.icon"] = "tovik::terminal";
    return session;
}

struct Times {
    std::vector<double> ms;

    void add(double value) { ms.push_back(value); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
    double worst() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

} // namespace

int main(int argc, char** argv)
{
    setUpProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3 || std::strcmp(argv[1], "sessions") != 0) {
        std::fprintf(stderr, "usage: panesbench sessions N [--query TEXT] [--rounds R]\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    BenchContext::print(QStringLiteral("%1 generated sessions").arg(count), QString());
    QString query = QStringLiteral("webprod");
    int rounds = 1;
    for (int i = 3; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--query") == 0)
            query = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    // The tree as the session pane makes it.
    TreeView tree(true);
    FilterEdit filter;
    auto* proxy = new SessionSortFilterProxyModel(&tree);
    tree.setFilterEdit(&filter);
    tree.setIconColumns({0});
    tree.setItemDelegate(new SessionTreeDelegate(&tree));
    tree.setFilterModel(proxy);
    tree.setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* model = new SessionTreeModel(&tree);
    tree.resize(400, 900);
    tree.show();

    QElapsedTimer clock;
    clock.start();
    uint64_t state = 0x9e3779b97f4a7c15ULL;
    for (int i = 0; i < count; ++i)
        model->addSession(generateSession(i, state));
    tree.setItemModel(model);
    std::printf("fill_ms %lld\n", static_cast<long long>(clock.elapsed()));
    // The sort and the first opening of every row, timed together.
    clock.restart();
    proxy->sort(0, Qt::AscendingOrder);
    tree.expandAll();
    std::printf("sort_ms %lld\n", static_cast<long long>(clock.elapsed()));
    QApplication::processEvents();

    // Each step is a key the user presses: the filter changes and the tree
    // paints what it then shows.
    auto step = [&](const QString& text) {
        clock.restart();
        Q_EMIT filter.filterChanged(text);
        tree.repaint();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    // Every round starts from the whole tree opened ("*" in the tree), then
    // types the query one key at a time and erases it one key at a time.
    Times first;
    Times later;
    Times erase;
    Times fit;
    for (int round = 0; round < rounds; ++round) {
        step(QString());
        tree.expandAll();
        QApplication::processEvents();
        for (int length = 1; length <= query.size(); ++length) {
            const double ms = step(query.left(length));
            (length == 1 ? first : later).add(ms);
            if (round == 0)
                std::printf("key_%d_ms %.2f\n", length, ms);
        }
        // The compact tree fits its column to the rows a moment after a key
        // opened groups: a pause of its own while typing.
        clock.restart();
        tree.QTreeView::resizeColumnToContents(0);
        fit.add(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        for (int length = query.size(); length-- > 0;) {
            const double ms = step(query.left(length));
            erase.add(ms);
            if (round == 0)
                std::printf("erase_to_%d_ms %.2f\n", length, ms);
        }
    }
    std::printf("first_key_ms median %.2f worst %.2f\n", first.median(), first.worst());
    std::printf("later_key_ms median %.2f worst %.2f\n", later.median(), later.worst());
    std::printf("erase_key_ms median %.2f worst %.2f\n", erase.median(), erase.worst());
    std::printf("column_fit_ms median %.2f worst %.2f\n", fit.median(), fit.worst());
    tree.expandAll();
    QApplication::processEvents();
    clock.restart();
    tree.viewport()->repaint();
    std::printf("paint_ms %.2f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
    return 0;
}
