// AddressBar's suggestion builder: candidates from open views, the recent
// list, folders and stored sessions, scored and ordered.
#include "filer/AddressBar.h"

#include "app/CKitConfig.h"
#include "filer/AddressListModel.h"
#include "filer/AddressNameKeys.h"
#include "filer/FolderListing.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "session/CTerminalConfig.h"
#include "session/SessionList.h"
#include "session/SessionUrl.h"
#include "widgets/FuzzyMatcher.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QRegularExpression>
#include <QSet>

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
bool addressIsExact(const QString& pattern, const QString& label)
{
    return pattern.isEmpty() || (label.size() == pattern.size() && label.compare(pattern, Qt::CaseInsensitive) == 0);
}

double addressWeighted(double fuzzy, const QString& pattern, const QString& label, int kind)
{
    if (fuzzy <= 0)
        return 0.0;
    return (addressIsExact(pattern, label) ? 10.0 : addressKindWeight(kind)) * fuzzy;
}

double addressScore(FuzzyMatcher& matcher, const QString& pattern, const QString& label, int kind)
{
    const int cut = addressNameCut(label, kind);
    return addressWeighted(addressFuzzyScore(matcher, pattern, label, cut), pattern, label, kind);
}

// The most rows a list keeps.
constexpr size_t kAddressRowsKept = 9999;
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

// The grouping of a listing's names for the pattern: the one prepared with
// the listing when it fits, else one made for an earlier key with the same
// characters, else a new one, kept for the keys that follow. GUI thread only.
std::shared_ptr<const AddressNameKeys> addressNameKeys(const QStringList& names, const FuzzyMatcher& matcher,
                                                       const std::shared_ptr<const AddressNameKeys>& prepared)
{
    if (prepared && prepared->fits(names, matcher))
        return prepared;
    // One grouping for each of the two folders a list is made from.
    static std::shared_ptr<const AddressNameKeys> made[2];
    for (const auto& keys : made) {
        if (keys && keys->fits(names, matcher))
            return keys;
    }
    made[1] = std::move(made[0]);
    made[0] = std::make_shared<const AddressNameKeys>(names, matcher);
    return made[0];
}

// The fuzzy parts of the scores of the groups marked `wanted` of one folder
// listing, of one kind: every label is the same folder part followed by its
// name, so names of one match-key group score alike and each group is
// scored once, through its first name; a few groups are worth a thread each.
std::vector<double> addressGroupScores(const QString& pattern, const QStringList& labels, const AddressNameKeys& keys,
                                       const std::vector<char>& wanted, int kind)
{
    const std::string patternBytes = pattern.toStdString();
    const std::vector<int>& firstOf = keys.firstOf();
    std::vector<uint32_t> groups;
    for (uint32_t group = 0; group < wanted.size(); ++group) {
        if (wanted[group])
            groups.push_back(group);
    }
    const int cut = labels.isEmpty() ? -1 : addressNameCut(labels[0], kind);
    std::vector<double> fuzzy(firstOf.size(), 0.0);
    runAddressStripes(groups.size(), kAddressKeysPerThread, [&](size_t first, size_t step) {
        FuzzyMatcher matcher(patternBytes, FuzzyMatcher::FuzzyDefault);
        for (size_t u = first; u < groups.size(); u += step) {
            const QString& label = labels[firstOf[groups[u]]];
            // Most entries of a big folder do not match the text at all.
            if (matcher.canMatch(label))
                fuzzy[groups[u]] = addressFuzzyScore(matcher, pattern, label, cut);
        }
    });
    return fuzzy;
}

// A text in the form in which QString compares texts ignoring case: each
// code point folded, so that plain comparisons of such forms order as
// comparisons ignoring case do.
QString addressFoldedText(const QString& text)
{
    QString folded(text.size(), Qt::Uninitialized);
    const QChar* from = text.constData();
    QChar* to = folded.data();
    for (int i = 0; i < text.size(); ++i) {
        const ushort unit = from[i].unicode();
        if (unit < 0x80) {
            to[i] = QChar(unit >= 'A' && unit <= 'Z' ? unit + ('a' - 'A') : unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < text.size() && from[i + 1].isLowSurrogate()) {
            const uint folded32 = QChar::toCaseFolded(QChar::surrogateToUcs4(unit, from[i + 1].unicode()));
            to[i] = QChar(QChar::highSurrogate(folded32));
            to[++i] = QChar(QChar::lowSurrogate(folded32));
        } else {
            to[i] = QChar(QChar::toCaseFolded(uint(unit)));
        }
    }
    return folded;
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

    // The paths of a folder listing (with their names), each its own
    // target, that were not seen before; recorded as seen when `record` is
    // set. A big folder is scored on a few threads.
    void addPaths(const QStringList& paths, const QStringList& names,
                  const std::shared_ptr<const AddressNameKeys>& prepared, int kind, bool record)
    {
        Q_ASSERT(paths.size() == names.size());
        // Few texts are seen beside a big folder: those of this folder are
        // looked up by name, and none at all when there are none.
        const QString folderPart = paths.isEmpty() ? QString() : paths[0].left(paths[0].size() - names[0].size());
        const bool fewSeen = seen_.size() < paths.size();
        QSet<QString> seenNames;
        if (fewSeen) {
            for (auto it = seen_.keyBegin(); it != seen_.keyEnd(); ++it) {
                if (it->size() > folderPart.size() && it->startsWith(folderPart))
                    seenNames.insert(it->mid(folderPart.size()));
            }
        }
        const auto unseen = [&](int i) {
            return fewSeen ? seenNames.isEmpty() || !seenNames.contains(names[i]) : !seen(paths[i]);
        };
        const std::shared_ptr<const AddressNameKeys> keys = addressNameKeys(names, matcher_, prepared);
        const std::vector<uint32_t>& groupOf = keys->groupOf();
        // How many unseen paths each group holds; the paths that are the
        // text itself weigh apart.
        std::vector<int> counts(keys->firstOf().size(), 0);
        std::vector<int> exact;
        std::vector<char> wanted(counts.size(), 0);
        for (int i = 0; i < paths.size(); ++i) {
            if (!unseen(i))
                continue;
            wanted[groupOf[static_cast<size_t>(i)]] = 1;
            if (addressIsExact(pattern_, paths[i]))
                exact.push_back(i);
            else
                ++counts[groupOf[static_cast<size_t>(i)]];
        }
        const std::vector<double> fuzzy = addressGroupScores(pattern_, paths, *keys, wanted, kind);
        // Past the kept count of this folder's own best paths (equal scores
        // first come first), a path can never make the cut: rows are made
        // for the rest only. The scores come in few values, one per group.
        std::vector<std::pair<double, size_t>> values;
        for (size_t group = 0; group < counts.size(); ++group) {
            if (counts[group] > 0 && fuzzy[group] > 0)
                values.emplace_back(addressKindWeight(kind) * fuzzy[group], counts[group]);
        }
        for (const int i : exact)
            values.emplace_back(addressWeighted(fuzzy[groupOf[static_cast<size_t>(i)]], pattern_, paths[i], kind), 1);
        std::sort(values.begin(), values.end(), std::greater<std::pair<double, size_t>>());
        double least = 0.0;
        size_t tiesLeft = static_cast<size_t>(paths.size());
        size_t above = 0;
        for (size_t v = 0; v < values.size();) {
            size_t count = 0;
            size_t w = v;
            for (; w < values.size() && values[w].first == values[v].first; ++w)
                count += values[w].second;
            if (above + count >= kAddressRowsKept) {
                least = values[v].first;
                tiesLeft = kAddressRowsKept - above;
                break;
            }
            above += count;
            v = w;
        }
        for (int i = 0; i < paths.size(); ++i) {
            if (!unseen(i))
                continue;
            const double score = addressWeighted(fuzzy[groupOf[static_cast<size_t>(i)]], pattern_, paths[i], kind);
            if (score <= 0 || score < least)
                continue;
            if (score == least) {
                if (tiesLeft == 0)
                    continue;
                --tiesLeft;
            }
            append(paths[i], kind, paths[i], score);
        }
        if (record) {
            for (int i = 0; i < paths.size(); ++i) {
                if (unseen(i))
                    this->record(paths[i], kind);
            }
        }
    }

    bool seen(const QString& text) const { return seen_.contains(text); }
    bool seenAs(const QString& text, int kind) const { return seen_.contains(text, kind); }
    void record(const QString& text, int kind) { seen_.insert(text, kind); }

    std::unique_ptr<ListModel::Items> finish()
    {
        keepBest(kAddressRowsKept);
        const size_t top = std::min<size_t>(candidates_.size(), 9);
        // The targets folded once each rather than in every comparison.
        std::vector<std::pair<QString, size_t>> byTarget;
        byTarget.reserve(candidates_.size() - top);
        for (size_t i = top; i < candidates_.size(); ++i)
            byTarget.emplace_back(addressFoldedText(candidates_[i].targetText), i);
        std::stable_sort(byTarget.begin(), byTarget.end(),
                         [](const std::pair<QString, size_t>& a, const std::pair<QString, size_t>& b) {
                             return a.first < b.first;
                         });
        QString categories[8];
        for (int kind = 0; kind < 8; ++kind)
            categories[kind] = addressCategory(kind, terminal_);
        const QString switchToTab = QCoreApplication::translate("AddressBar", "switch to tab");
        auto items = std::make_unique<ListModel::Items>();
        for (size_t place = 0; place < candidates_.size(); ++place) {
            const Candidate& candidate = candidates_[place < top ? place : byTarget[place - top].second];
            // Roles in ascending order, each placed at the end: no searching.
            auto* row = new ListModel::Row;
            row->emplace_hint(row->end(), Qt::DisplayRole, candidate.label.trimmed());
            if (candidate.kind == AddressListModel::OpenedFileItem || candidate.kind == AddressListModel::OpenedViewItem)
                row->emplace_hint(row->end(), AddressListModel::CommentRole, switchToTab);
            row->emplace_hint(row->end(), ListModel::CategoryRole, categories[candidate.kind]);
            row->emplace_hint(row->end(), ListModel::ScoreRole, candidate.score);
            row->emplace_hint(row->end(), AddressListModel::TargetRole, candidate.target);
            row->emplace_hint(row->end(), AddressListModel::KindRole, candidate.kind);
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

QStringList addressFolderEntries(FolderListing* listing, const QString& folder, QDir::Filters filter,
                                 QStringList* names, std::shared_ptr<const AddressNameKeys>* keys)
{
    return listing ? listing->entries(folder, filter, names, keys) : FolderListing::listNow(folder, filter, names);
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
    const KitKind kit = window && window->kitConfig() ? window->kitConfig()->kitKind() : KitKind::Other;
    const bool terminal = kit == KitKind::Terminal;
    const bool editor = kit == KitKind::Editor;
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
        for (KitView* view : window->findViews(kitNameOf(KitKind::Terminal), false)) {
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
            QStringList names;
            std::shared_ptr<const AddressNameKeys> keys;
            const QStringList paths = addressFolderEntries(listing, url.left(cut + 1), QDir::Files, &names, &keys);
            items.addPaths(paths, names, keys, AddressListModel::DirItem, true);
        }
        const QString typed = QDir::fromNativeSeparators(text);
        const int slash = typed.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            QStringList names;
            std::shared_ptr<const AddressNameKeys> keys;
            const QStringList paths = addressFolderEntries(listing, typed.left(slash + 1), QDir::Files, &names, &keys);
            items.addPaths(paths, names, keys, AddressListModel::DiskItem, false);
        }
    } else if (terminal) {
        static const QRegularExpression groupPart(QStringLiteral("://([^/]++)/"));
        KitView* current = group ? group->currentView(false) : nullptr;
        const QString currentGroup = current ? groupPart.match(current->displayUrl()).captured(1) : QString();
        CTerminalConfig* store = CTerminalConfig::instance();
        const SessionList* sessions = store ? store->userSessions() : nullptr;
        if (sessions) {
            for (int i = 0; i < sessions->size(); ++i) {
                const QString uuid = sessions->text(i, "session.uuid");
                if (uuid.isEmpty() || items.seenAs(uuid, AddressListModel::RecentSessionItem))
                    continue;
                // From the session itself, parsed and let go: a lookup by
                // uuid per session is quadratic, and keeping every session
                // parsed costs several times the file.
                const QString label = makeSessionUrl(sessions->copy(i), true);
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
