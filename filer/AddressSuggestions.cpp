// AddressBar's suggestion builder: candidates from open views, the recent
// list, folders and stored sessions, scored and ordered.
#include "filer/AddressBar.h"

#include "app/CKitConfig.h"
#include "filer/AddressListModel.h"
#include "filer/FolderListing.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionFields.h"
#include "session/SessionUrl.h"
#include "widgets/FuzzyMatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QRegularExpression>

#include <json/value.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace {

double addressKindWeight(int kind)
{
    static const double weights[] = {1.0, 1.3, 1.5, 1.3, 1.1, 1.3, 1.5, 1.3};
    return weights[kind];
}

QString addressCategory(int kind, bool terminal)
{
    const char* text = "";
    switch (kind) {
    case AddressListModel::DiskItem:
        text = "Disk";
        break;
    case AddressListModel::DirItem:
        text = terminal ? "Session" : "Dir";
        break;
    case AddressListModel::OpenedFileItem:
    case AddressListModel::OpenedViewItem:
        text = "Opened";
        break;
    case AddressListModel::RecentFileItem:
    case AddressListModel::RecentSessionItem:
        text = "Recent";
        break;
    case AddressListModel::SessionItem:
        text = terminal ? "Session" : "History";
        break;
    case AddressListModel::GroupSessionItem:
        text = terminal ? "Session" : "Dir";
        break;
    default:
        break;
    }
    return QCoreApplication::translate("AddressBar", text);
}

// The fuzzy part of a candidate's score: its label's, plus its name's (after
// `cut`, the last separator, or -1 for none); 0 when the label does not match.
// The matcher holds the trimmed text as its pattern.
double addressFuzzyScore(FuzzyMatcher& matcher, const QString& pattern, const QString& label, int cut)
{
    double score = matcher.score(label);
    if (score <= 0)
        return 0.0;
    // A name shorter than the pattern cannot match it.
    if (cut >= 0 && (pattern.isEmpty() || label.size() - cut - 1 >= pattern.size()))
        score += matcher.score(label.mid(cut + 1));
    return score;
}

// Where the name of a candidate starts, for kinds that name files.
int addressNameCut(const QString& label, int kind)
{
    if (kind > AddressListModel::RecentFileItem)
        return -1;
    const QChar separator = QDir::separator();
    const QChar* units = label.constData();
    int cut = label.size() - 1;
    while (cut >= 0 && units[cut] != separator)
        --cut;
    return cut;
}

// The whole score of a candidate from its fuzzy part: weighted by its kind,
// or by 10 when it is the text itself.
double addressWeighted(double fuzzy, const QString& pattern, const QString& label, int kind)
{
    if (fuzzy <= 0)
        return 0.0;
    const bool exact = pattern.isEmpty() ||
        (label.size() == pattern.size() && label.compare(pattern, Qt::CaseInsensitive) == 0);
    return (exact ? 10.0 : addressKindWeight(kind)) * fuzzy;
}

double addressScore(FuzzyMatcher& matcher, const QString& pattern, const QString& label, int kind)
{
    const int cut = addressNameCut(label, kind);
    return addressWeighted(addressFuzzyScore(matcher, pattern, label, cut), pattern, label, kind);
}

// The most rows a list keeps.
constexpr size_t kAddressRowsKept = 9999;
// Candidates per thread below which starting one costs more than it saves.
constexpr size_t kAddressRowsPerThread = 4096;
constexpr size_t kAddressMostThreads = 8;
constexpr size_t kAddressKeysPerThread = 16;

// Runs work(first, step) over 0..count-1, one stripe of every step-th index
// per thread, on a few threads when each gets at least `perThread`; the
// first stripe runs on the calling thread. Stripes share out the dear items
// that tend to come together.
template <typename Work>
void runAddressStripes(size_t count, size_t perThread, const Work& work)
{
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t parts = std::max<size_t>(1, std::min({cores, kAddressMostThreads, count / perThread}));
    std::vector<std::thread> threads;
    threads.reserve(parts - 1);
    for (size_t part = 1; part < parts; ++part)
        threads.emplace_back([&work, part, parts] { work(part, parts); });
    work(size_t{0}, parts);
    for (std::thread& thread : threads)
        thread.join();
}

// The scores of many labels of one kind. The paths of one folder mostly
// differ in characters the text does not hold, so each shared match key
// (with the name's place) is scored once. Keys are made and grouped on a
// few threads, each with a matcher of its own, then the groups are merged
// and each scored once.
std::vector<double> addressScores(const QString& pattern, const std::vector<QString>& labels, int kind)
{
    const std::string patternBytes = pattern.toStdString();
    std::vector<int> cuts(labels.size());
    // Per stripe: its distinct keys, the label standing for each, and for
    // each label of the stripe the index of its key there.
    struct Stripe {
        std::vector<QString> keys;
        std::vector<size_t> standIns;
    };
    std::vector<Stripe> stripes(kAddressMostThreads);
    std::vector<size_t> localKey(labels.size());
    constexpr size_t kNoMatch = ~size_t{0};
    size_t stripeCount = 1;
    runAddressStripes(labels.size(), kAddressRowsPerThread, [&](size_t first, size_t step) {
        if (first == 0)
            stripeCount = step;
        const FuzzyMatcher matcher(patternBytes, FuzzyMatcher::FuzzyDefault);
        Stripe& stripe = stripes[first];
        QHash<QString, size_t> index;
        QString key;
        for (size_t i = first; i < labels.size(); i += step) {
            const QString& label = labels[i];
            // Most paths of a big folder do not match the text at all.
            if (!matcher.canMatch(label)) {
                localKey[i] = kNoMatch;
                continue;
            }
            cuts[i] = addressNameCut(label, kind);
            matcher.matchKey(label, key);
            key.append(QChar(static_cast<ushort>(std::min(cuts[i] + 1, 0xFFFF))));
            // A cut past the last unit that fits would make keys of labels
            // with different names equal: such labels stand for themselves.
            const auto known = cuts[i] + 1 < 0xFFFF ? index.constFind(key) : index.constEnd();
            if (known != index.constEnd()) {
                localKey[i] = *known;
                continue;
            }
            localKey[i] = stripe.keys.size();
            if (cuts[i] + 1 < 0xFFFF)
                index.insert(key, stripe.keys.size());
            stripe.keys.push_back(key);
            stripe.standIns.push_back(i);
        }
    });
    // The stripes' keys merged: one label stands for each distinct key.
    std::vector<std::vector<size_t>> merged(stripeCount);
    std::vector<size_t> scored;
    QHash<QString, size_t> keyIndex;
    for (size_t t = 0; t < stripeCount; ++t) {
        const Stripe& stripe = stripes[t];
        merged[t].resize(stripe.keys.size());
        for (size_t u = 0; u < stripe.keys.size(); ++u) {
            const size_t label = stripe.standIns[u];
            const bool shared = cuts[label] + 1 < 0xFFFF;
            auto known = shared ? keyIndex.constFind(stripe.keys[u]) : keyIndex.constEnd();
            if (known == keyIndex.constEnd()) {
                merged[t][u] = scored.size();
                if (shared)
                    keyIndex.insert(stripe.keys[u], scored.size());
                scored.push_back(label);
            } else {
                merged[t][u] = *known;
            }
        }
    }
    std::vector<double> fuzzy(scored.size());
    // A key's walk may be dear: a few of them are worth a thread.
    runAddressStripes(scored.size(), kAddressKeysPerThread, [&](size_t first, size_t step) {
        FuzzyMatcher matcher(patternBytes, FuzzyMatcher::FuzzyDefault);
        for (size_t u = first; u < scored.size(); u += step)
            fuzzy[u] = addressFuzzyScore(matcher, pattern, labels[scored[u]], cuts[scored[u]]);
    });
    std::vector<double> scores(labels.size());
    for (size_t i = 0; i < labels.size(); ++i)
        scores[i] = localKey[i] == kNoMatch
            ? 0.0
            : addressWeighted(fuzzy[merged[i % stripeCount][localKey[i]]], pattern, labels[i], kind);
    return scores;
}

class AddressCollector {
public:
    AddressCollector(const QString& pattern, bool terminal)
        : matcher_(pattern.toStdString(), FuzzyMatcher::FuzzyDefault)
        , pattern_(pattern)
        , terminal_(terminal)
    {
    }

    void add(const QString& label, int kind, const QVariant& target)
    {
        const double score = addressScore(matcher_, pattern_, label, kind);
        if (score > 0)
            append(label, kind, target, score);
    }

    // The paths of a folder listing, each its own target, that were not seen
    // before; recorded as seen when `record` is set. A big folder is scored
    // on a few threads.
    void addPaths(const QStringList& paths, int kind, bool record)
    {
        std::vector<QString> fresh;
        fresh.reserve(static_cast<size_t>(paths.size()));
        for (const QString& path : paths) {
            if (seen(path))
                continue;
            fresh.push_back(path);
            if (record)
                this->record(path, kind);
        }
        const std::vector<double> scores = addressScores(pattern_, fresh, kind);
        // What scores below the kept count of this folder's own paths can
        // never make the cut: rows are made for the rest only.
        double least = 0.0;
        if (scores.size() > kAddressRowsKept) {
            std::vector<double> ranked(scores);
            std::nth_element(ranked.begin(), ranked.begin() + static_cast<std::ptrdiff_t>(kAddressRowsKept - 1),
                             ranked.end(), std::greater<double>());
            least = ranked[kAddressRowsKept - 1];
        }
        for (size_t i = 0; i < fresh.size(); ++i) {
            if (scores[i] > 0 && scores[i] >= least)
                append(fresh[i], kind, fresh[i], scores[i]);
        }
    }

    bool seen(const QString& text) const { return seen_.contains(text); }
    bool seenAs(const QString& text, int kind) const { return seen_.contains(text, kind); }
    void record(const QString& text, int kind) { seen_.insert(text, kind); }

    std::unique_ptr<ListModel::Items> finish()
    {
        keepBest(kAddressRowsKept);
        const size_t top = std::min<size_t>(candidates_.size(), 9);
        std::stable_sort(candidates_.begin() + static_cast<std::ptrdiff_t>(top), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) {
                             return a.targetText.compare(b.targetText, Qt::CaseInsensitive) < 0;
                         });
        auto items = std::make_unique<ListModel::Items>();
        for (const Candidate& candidate : candidates_) {
            auto* row = new ListModel::Row;
            if (candidate.kind == AddressListModel::OpenedFileItem || candidate.kind == AddressListModel::OpenedViewItem)
                (*row)[AddressListModel::CommentRole] = QCoreApplication::translate("AddressBar", "switch to tab");
            (*row)[ListModel::CategoryRole] = addressCategory(candidate.kind, terminal_);
            (*row)[ListModel::ScoreRole] = candidate.score;
            (*row)[Qt::DisplayRole] = candidate.label.trimmed();
            (*row)[AddressListModel::TargetRole] = candidate.target;
            (*row)[AddressListModel::KindRole] = candidate.kind;
            items->append(row);
        }
        candidates_.clear();
        return items;
    }

private:
    struct Candidate {
        QString label;
        int kind;
        QVariant target;
        double score;
        QString targetText;
    };

    void append(const QString& label, int kind, const QVariant& target, double score)
    {
        // Rows are made only for what survives the cut: a big folder yields
        // far more candidates than the list keeps.
        candidates_.push_back(
            {label, kind, target, score, target.userType() == QMetaType::QString ? target.toString() : QString()});
    }

    // The best `most` candidates by score, best first, equal scores in the
    // order they came: what a stable sort of them all would keep, without
    // sorting the many that are cut.
    void keepBest(size_t most)
    {
        if (candidates_.size() > most) {
            std::vector<double> scores;
            scores.reserve(candidates_.size());
            for (const Candidate& candidate : candidates_)
                scores.push_back(candidate.score);
            std::nth_element(scores.begin(), scores.begin() + static_cast<std::ptrdiff_t>(most - 1), scores.end(),
                             std::greater<double>());
            const double least = scores[most - 1];
            size_t above = 0;
            for (const Candidate& candidate : candidates_)
                above += candidate.score > least ? 1 : 0;
            // Every candidate above the least kept score stays, and as many
            // of those at it as still fit, first come first.
            size_t tiesLeft = most - above;
            std::vector<Candidate> kept;
            kept.reserve(most);
            for (Candidate& candidate : candidates_) {
                if (candidate.score > least || (candidate.score == least && tiesLeft > 0)) {
                    if (candidate.score == least)
                        --tiesLeft;
                    kept.push_back(std::move(candidate));
                }
            }
            candidates_.swap(kept);
        }
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
    }

    FuzzyMatcher matcher_;
    QString pattern_;
    bool terminal_;
    QMultiHash<QString, int> seen_;
    std::vector<Candidate> candidates_;
};

QStringList addressFolderEntries(FolderListing* listing, const QString& folder, QDir::Filters filter)
{
    return listing ? listing->entries(folder, filter) : FolderListing::listNow(folder, filter);
}

} // namespace

std::unique_ptr<ListModel::Items> AddressBar::buildAddressItems(const QString& rawText, KitWindow* window,
                                                                 KitGroup* group)
{
    return buildAddressItems(rawText, window, group, nullptr);
}

std::unique_ptr<ListModel::Items> AddressBar::buildAddressItems(const QString& rawText, KitWindow* window,
                                                                 KitGroup* group, FolderListing* listing)
{
    const QString text = rawText.trimmed();
    const QString kit = window && window->kitConfig() ? QString::fromLatin1(window->kitConfig()->kitName()) : QString();
    const bool terminal = kit == QLatin1String("Terminal");
    const bool editor = kit == QLatin1String("Editor");
    AddressCollector items(text, terminal);
    if (!window)
        return items.finish();

    if (editor) {
        for (const QString& url : window->openedUrls()) {
            if (items.seen(url))
                continue;
            items.add(url, AddressListModel::OpenedFileItem, url);
            items.record(url, AddressListModel::OpenedFileItem);
        }
    } else if (terminal) {
        for (KitView* view : window->findViews(QStringLiteral("Terminal"), false)) {
            QString label = view->displayUrl();
            const QString tab = view->tabText();
            if (view->kitGroup() && tab != view->title())
                label += QStringLiteral(" - ") + tab;
            items.add(label, AddressListModel::OpenedViewItem, AddressListModel::viewTarget(view->widget()));
            items.record(label, AddressListModel::OpenedViewItem);
        }
    }

    const int recentKind = terminal ? AddressListModel::RecentSessionItem : AddressListModel::RecentFileItem;
    for (const QString& entry : window->recentUrls(true)) {
        if (items.seen(entry))
            continue;
        const QJsonDocument json = QJsonDocument::fromJson(entry.toUtf8());
        if (json.isObject()) {
            const QString label = json.object().value(QStringLiteral("text")).toString();
            const QString data = json.object().value(QStringLiteral("data")).toString();
            if (label.isEmpty() || data.isEmpty() || items.seen(data))
                continue;
            items.add(label, recentKind, data);
            items.record(data, recentKind);
        } else {
            items.add(entry, recentKind, entry);
            items.record(entry, recentKind);
        }
    }

    if (editor) {
        KitView* current = group ? group->currentView(true) : nullptr;
        const QString url = current ? current->url() : QString();
        const int cut = url.lastIndexOf(QDir::separator());
        if (cut >= 0) {
            items.addPaths(addressFolderEntries(listing, url.left(cut + 1), QDir::Files), AddressListModel::DirItem,
                           true);
        }
        const QString typed = QDir::fromNativeSeparators(text);
        const int slash = typed.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0)
            items.addPaths(addressFolderEntries(listing, typed.left(slash + 1), QDir::Files), AddressListModel::DiskItem,
                           false);
    } else if (terminal) {
        static const QRegularExpression groupPart(QStringLiteral("://([^/]++)/"));
        KitView* current = group ? group->currentView(false) : nullptr;
        const QString currentGroup = current ? groupPart.match(current->displayUrl()).captured(1) : QString();
        CTerminalConfig* store = CTerminalConfig::instance();
        const Json::Value* sessions = store ? store->userSessions() : nullptr;
        if (sessions && sessions->isArray()) {
            for (const Json::Value& session : *sessions) {
                const QString uuid = SessionFields::text(session, "session.uuid");
                if (uuid.isEmpty() || items.seenAs(uuid, AddressListModel::RecentSessionItem))
                    continue;
                // From the session itself: a lookup by uuid per session is quadratic.
                const QString label = makeSessionUrl(session, true);
                const QString labelGroup = groupPart.match(label).captured(1);
                const int kind = labelGroup == currentGroup
                    ? AddressListModel::GroupSessionItem
                    : AddressListModel::SessionItem;
                items.add(label, kind, uuid);
            }
        }
    }
    return items.finish();
}
