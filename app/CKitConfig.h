#pragma once

#include "app/ActionItem.h"
#include "app/HistoryList.h"
#include "app/KitKind.h"
#include "app/SharedConfig.h"

#include <QByteArray>
#include <QStringList>
#include <QVariant>

#include <map>
#include <memory>

// The common base of the kits' configuration singletons: the kit's name and
// folders, its menus and tool bars, its status-bar definition, its named history
// lists and its own shared configuration. GUI thread only.
class CKitConfig : public SharedConfigHandler {
public:
    CKitConfig();
    ~CKitConfig() override;
    CKitConfig(const CKitConfig&) = delete;
    CKitConfig& operator=(const CKitConfig&) = delete;

    void sharedConfigChanged(const char* name, const QVariant& oldValue, const QVariant& newValue) override;
    // "Terminal" or "Editor" (kitNameOf).
    virtual const char* kitName() const = 0;
    KitKind kitKind() const { return kitKindNamed(QString::fromLatin1(kitName())); }
    virtual QStringList recentUrls();
    // Loads the kit's own data once (the session store, the language definitions).
    virtual bool loadData() = 0;
    virtual bool readHistory();
    virtual bool writeHistory();

    // Loads the kit's data, history, menus and tool bars; all four always run.
    bool load();
    // Whether load has run on this configuration.
    bool isLoaded() const { return wholeLoaded_; }
    bool loadMenuConfig();
    bool loadToolBarConfig();
    QVariant statusBarConfig() const;

    // application folder + "/" + lower-case kit name + suffix.
    QString systemFilePath(const QString& suffix) const;
    // The kit's folder in the profile + suffix; creates the folder.
    QString userFilePath(const QString& suffix) const;

    QVariant value(const char* name, const QVariant& defaultValue = QVariant()) const;
    void setValue(const char* name, const QVariant& value);
    SharedConfig* sharedConfig() const { return sharedConfig_.get(); }

    HistoryList& history(const QByteArray& name);
    void removeRecentUrl(const QString& url);
    const std::map<QByteArray, HistoryList>& histories() const { return histories_; }

    const ActionTree& menus() const { return menus_; }
    const ActionTree& toolBars() const { return toolBars_; }

protected:
    QString lowerKitName() const;

    bool loaded_ = false;

private:
    bool wholeLoaded_ = false;
    ActionTree menus_;
    ActionTree toolBars_;
    std::map<QByteArray, HistoryList> histories_;
    std::unique_ptr<SharedConfig> sharedConfig_;
};
