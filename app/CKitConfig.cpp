/*
 * Loads a kit's menus and tool bars from shipped JSON files into action trees and keeps its named
 * history lists in a binary file in the profile. Both JSON files pass through one loader, which
 * takes the matching array reader as a function pointer; the readers skip elements they cannot use
 * and go on. The history path is built through globalConfig(), so the global store must exist
 * before load() or writeHistory() runs. Single settings are handed on to the SharedConfig that the
 * object owns.
 */
#include "app/CKitConfig.h"

#include "app/AppPaths.h"
#include "app/AtomicSave.h"
#include "app/CGlobalConfig.h"
#include "app/ConfigDocument.h"
#include "app/JsonFile.h"
#include "app/StateBlob.h"

#include <json/value.h>

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QMetaEnum>

namespace {

// Treats a missing member and an explicit null alike. Callers check isObject() first; the pointer
// leads into the given object and lasts no longer than it.
const Json::Value* present(const Json::Value& object, const char* member)
{
    const Json::Value* value = object.find(member, member + std::strlen(member));
    return (value && !value->isNull()) ? value : nullptr;
}

QByteArray bytesOf(const Json::Value& value)
{
    return value.isString() ? QByteArray::fromStdString(value.asString()) : QByteArray();
}

// Appends to the node and calls itself for submenus. The first matching member decides the kind:
// an element with both "Action" and "Menu" becomes an action, and its submenu is not read.
void readMenuArray(const Json::Value& array, ActionTree& node)
{
    if (!array.isArray())
        return;
    for (const Json::Value& element : array) {
        if (!element.isObject())
            continue;
        ActionTree child;
        if (const Json::Value* action = present(element, "Action")) {
            child.item.flags = ActionItem::Action;
            child.item.name = bytesOf(*action);
        } else if (const Json::Value* menu = present(element, "Menu")) {
            child.item.flags = ActionItem::Container;
            child.item.name = bytesOf(*menu);
            readMenuArray(element["Actions"], child);
        } else if (present(element, "Separator")) {
            child.item.flags = ActionItem::Separator;
        } else {
            continue; // names none of the members: nothing to show
        }
        node.children.push_back(std::move(child));
    }
}

// Completes the file's short form to the Qt enumerator: "TextOnly" becomes "ToolButtonTextOnly"
// and gives 1. An unknown style gives 0, which is also ToolButtonIconOnly; without the ok check,
// keyToValue's -1 would set every style bit.
uint32_t toolButtonStyleOf(const Json::Value& element)
{
    const Json::Value* style = present(element, "Style");
    if (!style || !style->isString() || style->asString().empty())
        return 0;
    const QByteArray key = "ToolButton" + QByteArray::fromStdString(style->asString());
    const QMetaEnum styles = QMetaEnum::fromType<Qt::ToolButtonStyle>();
    bool ok = false;
    const int value = styles.keyToValue(key.constData(), &ok);
    return ok ? uint32_t(value) : 0;
}

ActionTree toolBarActionOf(const Json::Value& element, const Json::Value& action)
{
    ActionTree child;
    ActionItem& item = child.item;
    item.flags = ActionItem::Action;
    item.name = bytesOf(action);
    const bool hasMenu = element.isMember("Menu");
    if (hasMenu) {
        item.target = bytesOf(element["Menu"]);
        item.flags |= ActionItem::menuFlag;
    } else if (element.isMember("Popup")) {
        item.target = bytesOf(element["Popup"]);
    }
    // Only the low four bits count: 18 is read as 2, while 16 becomes 0 and takes the default, as
    // an absent or non-integral value does. The default is 3 for a non-empty "Popup", else 1.
    const Json::Value* columnsValue = present(element, "Columns");
    uint32_t columns = (columnsValue && columnsValue->isIntegral()) ? uint32_t(columnsValue->asLargestInt()) & 0x0F : 0;
    if (columns == 0)
        columns = (item.target.isEmpty() || hasMenu) ? 1 : 3;
    item.flags |= columns << ActionItem::columnsShift;
    item.flags |= (toolButtonStyleOf(element) << ActionItem::styleShift) & ActionItem::styleMask;
    return child;
}

void readToolBarArray(const Json::Value& array, ActionTree& node)
{
    if (!array.isArray())
        return;
    for (const Json::Value& element : array) {
        if (!element.isObject())
            continue;
        ActionTree child;
        if (const Json::Value* action = present(element, "Action")) {
            child = toolBarActionOf(element, *action);
        } else if (const Json::Value* toolBar = present(element, "ToolBar")) {
            child.item.flags = ActionItem::Container;
            child.item.name = bytesOf(*toolBar);
        } else if (const Json::Value* label = present(element, "Label")) {
            child.item.flags = ActionItem::Label;
            child.item.name = bytesOf(*label);
        } else if (const Json::Value* separator = present(element, "Separator")) {
            child.item.flags = ActionItem::Separator;
            child.item.name = bytesOf(*separator);
        } else if (present(element, "Spacer")) {
            child.item.flags = ActionItem::Spacer;
        } else if (present(element, "AddressBar")) {
            child.item.flags = ActionItem::AddressBar;
        } else if (present(element, "FilterEdit")) {
            child.item.flags = ActionItem::FilterEdit;
        } else {
            continue;
        }
        node.children.push_back(std::move(child));
    }
}

// Both files map a container name to its array of items; only the item reader differs.
bool loadActionTree(const QString& path, void (*readArray)(const Json::Value&, ActionTree&), ActionTree& tree)
{
    // Read into a local first, so that a failed read leaves the earlier tree in place. A root that
    // is not an object counts as read and empties the tree.
    Json::Value root;
    if (!readJsonFile(path, root))
        return false;
    tree = ActionTree();
    if (!root.isObject())
        return true;
    // JsonCpp keeps members sorted by name, so the containers come in name order, not file order.
    for (auto it = root.begin(); it != root.end(); ++it) {
        ActionTree entry;
        entry.item.flags = ActionItem::Container;
        entry.item.name = QByteArray::fromStdString(it.name());
        readArray(*it, entry);
        tree.children.push_back(std::move(entry));
    }
    return true;
}

} // namespace

// This object is still under construction here and kitName() has no implementation yet, so
// SharedConfig's constructor must not call back into the handler.
CKitConfig::CKitConfig()
    : sharedConfig_(std::make_unique<SharedConfig>(this))
{
}

CKitConfig::~CKitConfig() = default;

void CKitConfig::sharedConfigChanged(const char*, const QVariant&, const QVariant&)
{
}

QString CKitConfig::lowerKitName() const
{
    return QString::fromUtf8(kitName()).toLower();
}

bool CKitConfig::load()
{
    // Records that loading ran, not that it succeeded. The results are gathered first because
    // chaining the calls with && would skip the steps after a failure. A missing history file
    // alone makes the result false.
    wholeLoaded_ = true;
    const bool dataLoaded = loadData();
    const bool historyRead = readHistory();
    const bool menusLoaded = loadMenuConfig();
    const bool toolBarsLoaded = loadToolBarConfig();
    return dataLoaded && historyRead && menusLoaded && toolBarsLoaded;
}

bool CKitConfig::loadMenuConfig()
{
    return loadActionTree(systemFilePath("/configs/menu.config"), readMenuArray, menus_);
}

bool CKitConfig::loadToolBarConfig()
{
    return loadActionTree(systemFilePath("/configs/toolbar.config"), readToolBarArray, toolBars_);
}

QVariant CKitConfig::statusBarConfig() const
{
    ConfigDocument document;
    document.setSystemPath(systemFilePath("/configs/statusbar.config"));
    return document.systemRoot();
}

QString CKitConfig::systemFilePath(const QString& suffix) const
{
    return AppPaths::applicationFolder() + '/' + lowerKitName() + suffix;
}

QString CKitConfig::userFilePath(const QString& suffix) const
{
    return globalConfig()->userFilePath(lowerKitName() + suffix);
}

QVariant CKitConfig::value(const char* name, const QVariant& defaultValue) const
{
    return sharedConfig_->value(name, defaultValue);
}

void CKitConfig::setValue(const char* name, const QVariant& value)
{
    sharedConfig_->setValue(name, value, true);
}

// An unknown name creates an empty list, which writeHistory() then stores too. References survive
// the adding of other lists, but not a readHistory() that replaces the map.
HistoryList& CKitConfig::history(const QByteArray& name)
{
    return histories_[name];
}

QStringList CKitConfig::recentUrls()
{
    QStringList urls;
    for (const QVariantMap& item : history("recent").items())
        urls.append(QString::fromUtf8(item.value("url").toByteArray()));
    return urls;
}

void CKitConfig::removeRecentUrl(const QString& url)
{
    history("recent").removeUrl(url);
}

// True means that the file could be opened, even if its content was dropped. A wrong tag leaves
// the lists in memory as they were; damage after a right tag clears them.
bool CKitConfig::readHistory()
{
    QFile file(userFilePath("/reopen.history"));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.readAll();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream stream(&buffer);
    StateBlob::prepare(stream);

    quint32 tag = 0;
    stream >> tag;
    if (stream.status() == QDataStream::Ok && tag == StateBlob::historyTag) {
        // A damaged file is dropped whole rather than half read.
        std::map<QByteArray, HistoryList> lists;
        qint32 count = 0;
        stream >> count;
        bool intact = !StateBlob::isImplausibleCount(count, stream, 4);
        try {
            for (qint32 i = 0; intact && i < count; ++i) {
                QByteArray name;
                stream >> name;
                intact = stream.status() == QDataStream::Ok && lists[name].read(stream);
            }
        } catch (const std::bad_alloc&) {
            // A corrupt length can ask for more memory than there is; that counts as damage too.
            intact = false;
        }
        if (intact)
            histories_ = std::move(lists);
        else
            histories_.clear();
    }
    // Set after the lists were replaced, since an earlier limit would go with the old list. This
    // also creates "recent" when the file had none.
    history("recent").setLimit(999);
    return true;
}

// Mirrors readHistory(): the tag, the number of lists, then each name with its list. A change to
// the layout or the stream preparation must be made on both sides.
bool CKitConfig::writeHistory()
{
    QByteArray bytes;
    {
        QDataStream stream(&bytes, QIODevice::WriteOnly);
        StateBlob::prepare(stream);
        stream << quint32(StateBlob::historyTag) << qint32(histories_.size());
        // From the last name to the first, as the data stream writes its maps.
        for (auto it = histories_.rbegin(); it != histories_.rend(); ++it) {
            stream << it->first;
            it->second.write(stream);
        }
    }
    return saveUserFile(userFilePath("/reopen.history"), bytes);
}
