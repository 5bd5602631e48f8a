#pragma once

#include "app/SuperApplication.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitView.h"
#include "kit/KitWindow.h"
#include "kit/MainWindow.h"
#include "kit/tests/KitTestClasses.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QSplitter>
#include <QStackedWidget>

#include <memory>

// The urls of a group's views in tab order.
inline QStringList urlsOf(KitGroup* group)
{
    QStringList urls;
    for (KitView* view : group->views(QString(), false))
        urls.append(view->url());
    return urls;
}

// The centre tree as text: groups by the urls of their views, splitters in brackets.
inline QString treeOf(const QSplitter* splitter)
{
    QStringList parts;
    for (int i = 0; i < splitter->count(); ++i) {
        QWidget* child = splitter->widget(i);
        if (auto* nested = qobject_cast<QSplitter*>(child))
            parts.append(treeOf(nested));
        else if (auto* group = qobject_cast<KitGroup*>(child))
            parts.append(urlsOf(group).join('+'));
    }
    return '[' + parts.join(' ') + ']';
}

// A main window holding a terminal kit and an editor kit of the test classes,
// shown off screen, on a fresh profile. The kits' histories start empty.
class KitFixture : public testing::Test {
protected:
    void SetUp() override
    {
        TestKitConfig::terminal()->history("recent").clear();
        TestKitConfig::editor()->history("recent").clear();
        TestKitConfig::terminal()->historyWrites = 0;
        window.reset(new MainWindow);
        window->setAttribute(Qt::WA_DeleteOnClose, false);
        window->initialize();
        window->addKit("Terminal", true, QByteArray());
        window->addKit("Editor", false, QByteArray());
        window->resize(900, 700);
    }

    void TearDown() override { window.reset(); }

    KitWindow* terminal() const { return window->findKit("Terminal"); }
    KitWindow* editor() const { return window->findKit("Editor"); }

    static TestView* testView(const QVariant& value) { return dynamic_cast<TestView*>(kitViewFromVariant(value)); }
    static TestView* testView(KitView* view) { return dynamic_cast<TestView*>(view); }

    // A loaded view of the url in the group (the active one when null).
    static TestView* open(KitWindow* kit, const QString& url, KitGroup* group = nullptr)
    {
        TestView* view = testView(kit->newView(url, true, QStringLiteral("Last"), group));
        TestSupport::waitUntil([view] { return view->isLoaded(); });
        return view;
    }

    TestProfile profile;
    std::unique_ptr<MainWindow> window;
};
