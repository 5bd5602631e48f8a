#pragma once

#include "dialogs/SettingDialog.h"
#include "kit/KitWindow.h"
#include "testing/TestProfile.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStringList>

#include <memory>

// A kit window with nothing but its kind, for the dialogs it opens.
class SettingsKitWindow : public KitWindow {
public:
    explicit SettingsKitWindow(const QString& kit) { setObjectName(kit + QStringLiteral("Window")); }
    QStringList barNames() const override { return {}; }
    QStringList paneNames() const override { return {}; }
    CKitConfig* kitConfig() const override { return nullptr; }
    void onInitialized() override {}
};

// A fresh profile, a kit window and the settings dialog it opens through its
// script operation. Message boxes are answered and recorded.
class SettingDialogFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the dialog of a kit window of that kind ("Terminal", "Editor").
    SettingDialog* openDialog(const QString& kit);
    // Selects the category in the tree, as a click does, and returns the page shown.
    QWidget* showPage(const QString& category);
    static QVariant stored(const QByteArray& key);
    QString userFile() const;

    std::unique_ptr<TestProfile> profile;
    std::unique_ptr<KitWindow> window;
    QPointer<SettingDialog> dialog;
    QStringList prompts;
};
