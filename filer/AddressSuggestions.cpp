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
#include <QJsonDocument>
#include <QJsonObject>
#include <QMultiHash>
#include <QRegularExpression>

#include <json/value.h>

#include <algorithm>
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
        double score = matcher_.score(label);
        const bool exact = pattern_.isEmpty() ||
            (label.size() == pattern_.size() && label.compare(pattern_, Qt::CaseInsensitive) == 0);
        if (score <= 0)
            return;
        if (kind <= AddressListModel::RecentFileItem) {
            const int cut = label.lastIndexOf(QDir::separator());
            if (cut >= 0)
                score += matcher_.score(label.mid(cut + 1));
        }
        const double weight = exact ? 10.0 : addressKindWeight(kind);
        // Rows are made only for what survives the cut: a big folder yields
        // far more candidates than the list keeps.
        candidates_.push_back({label, kind, target, weight * score,
                               target.userType() == QMetaType::QString ? target.toString() : QString()});
    }

    bool seen(const QString& text) const { return seen_.contains(text); }
    bool seenAs(const QString& text, int kind) const { return seen_.contains(text, kind); }
    void record(const QString& text, int kind) { seen_.insert(text, kind); }

    std::unique_ptr<ListModel::Items> finish()
    {
        std::stable_sort(candidates_.begin(), candidates_.end(),
                         [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
        if (candidates_.size() > 9999)
            candidates_.resize(9999);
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
    FuzzyMatcher matcher_;
    QString pattern_;
    bool terminal_;
    QMultiHash<QString, int> seen_;
    struct Candidate {
        QString label;
        int kind;
        QVariant target;
        double score;
        QString targetText;
    };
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
            for (const QString& path : addressFolderEntries(listing, url.left(cut + 1), QDir::Files)) {
                if (items.seen(path))
                    continue;
                items.add(path, AddressListModel::DirItem, path);
                items.record(path, AddressListModel::DirItem);
            }
        }
        const QString typed = QDir::fromNativeSeparators(text);
        const int slash = typed.lastIndexOf(QLatin1Char('/'));
        if (slash >= 0) {
            for (const QString& path : addressFolderEntries(listing, typed.left(slash + 1), QDir::Files)) {
                if (!items.seen(path))
                    items.add(path, AddressListModel::DiskItem, path);
            }
        }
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
