/*
 * Extends the view fixture to a whole main window holding a terminal kit. SetUp registers the
 * window and view types under one name, routes the kit's questions to the test, then creates the
 * window and adds the kit by that name; TearDown undoes these steps in reverse order. A test picks
 * the reply through closeAnswer_ and dontShowAgain_ and finds the question texts in prompts_, the
 * list the base fixture's message handler also fills.
 */
#pragma once

#include "TermViewFixture.h"

#include "kit/KitClasses.h"
#include "kit/KitFactory.h"
#include "kit/KitGroup.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "terminal/view/TerminalView.h"
#include "terminal/view/TerminalWindow.h"

#include <memory>

// A main window with the terminal kit, as the program registers it, shown
// off screen; its views use the test scheme.
class TermWindowFixture : public TermViewFixture {
protected:
    void SetUp() override
    {
        KitClasses::clear();
        KitClasses::registerWindow<TerminalWindow>(QStringLiteral("Terminal"));
        KitClasses::registerView<TerminalView>(QStringLiteral("Terminal"));
        KitPrompts::Askers askers;
        // The reply members are read when a question comes, so a test can still change them after
        // SetUp.
        askers.questionWithDontShowAgain = [this](QWidget*, const QString&, const QString& text,
                                               QMessageBox::StandardButtons, bool* dontShowAgain) {
            prompts_.append(text);
            *dontShowAgain = dontShowAgain_;
            return closeAnswer_;
        };
        KitPrompts::install(askers);
        window_.reset(new MainWindow);
        // window_ owns the window: if closing it also deleted it, the reset in TearDown would
        // delete it a second time.
        window_->setAttribute(Qt::WA_DeleteOnClose, false);
        window_->initialize();
        window_->addKit(QStringLiteral("Terminal"), true, QByteArray());
        window_->resize(1000, 700);
        window_->show();
        terminal_ = qobject_cast<TerminalWindow*>(window_->findKit(QStringLiteral("Terminal")));
    }

    void TearDown() override
    {
        // Has to come before the reset, while the window still exists.
        if (terminal_)
            terminal_->setOption("kit.askBeforeCloseWindow", false);
        window_.reset();
        KitPrompts::install(KitPrompts::Askers());
        KitClasses::clear();
    }

    // A loaded tab of the url in the active group, with the test scheme.
    TerminalView* openTab(const QString& url)
    {
        auto* view = dynamic_cast<TerminalView*>(terminal_->newView(url, true, QStringLiteral("Last"), nullptr));
        if (!view)
            return nullptr;
        useTestScheme(view);
        TestSupport::waitUntil([view] { return view->isLoaded(); }, 10000);
        return view;
    }

    std::unique_ptr<MainWindow> window_;
    TerminalWindow* terminal_ = nullptr;
    QMessageBox::StandardButton closeAnswer_ = QMessageBox::No;
    bool dontShowAgain_ = false;
};
