#include "panes/SessionSortFilterProxyModel.h"
#include "panes/SessionTreeModel.h"
#include "widgets/FilterEdit.h"
#include "widgets/TreeView.h"

#include <json/value.h>

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstring>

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

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc < 3 || std::strcmp(argv[1], "sessions") != 0) {
        std::fprintf(stderr, "usage: panesbench sessions N [--query TEXT] [--rounds R]\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    QString query = QStringLiteral("webprod");
    int rounds = 1;
    for (int i = 3; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--query") == 0)
            query = QString::fromLocal8Bit(argv[i + 1]);
        if (std::strcmp(argv[i], "--rounds") == 0)
            rounds = std::max(1, std::atoi(argv[i + 1]));
    }

    TreeView tree(true);
    FilterEdit filter;
    auto* proxy = new SessionSortFilterProxyModel(&tree);
    tree.setFilterEdit(&filter);
    tree.setFilterModel(proxy);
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
    // The proxy sorts a group's rows only when it first maps that group, so
    // the sort is paid while every group is opened: both are timed together.
    clock.restart();
    proxy->sort(0, Qt::AscendingOrder);
    tree.expandAll();
    std::printf("sort_ms %lld\n", static_cast<long long>(clock.elapsed()));
    QApplication::processEvents();

    // Typed one key at a time, then erased one key at a time back to an
    // empty filter: each step is a key the user presses.
    double worst = 0;
    double worstErase = 0;
    auto step = [&](const QString& text) {
        clock.restart();
        Q_EMIT filter.filterChanged(text);
        tree.repaint();
        return static_cast<double>(clock.nsecsElapsed()) / 1e6;
    };
    for (int round = 0; round < rounds; ++round) {
        for (int length = 1; length <= query.size(); ++length) {
            const double ms = step(query.left(length));
            worst = std::max(worst, ms);
            if (round == 0)
                std::printf("key_%d_ms %.2f\n", length, ms);
        }
        for (int length = query.size(); length-- > 0;) {
            const double ms = step(query.left(length));
            worstErase = std::max(worstErase, ms);
            if (round == 0)
                std::printf("erase_to_%d_ms %.2f\n", length, ms);
        }
    }
    std::printf("worst_key_ms %.2f\n", worst);
    std::printf("worst_erase_ms %.2f\n", worstErase);
    Q_EMIT filter.filterChanged(QString());
    tree.expandAll();
    QApplication::processEvents();
    clock.restart();
    tree.repaint();
    std::printf("paint_ms %.2f\n", static_cast<double>(clock.nsecsElapsed()) / 1e6);
    return 0;
}
