#pragma once

#include "actions/ActionsLayer.h"
#include "kit/KitClasses.h"
#include "kit/KitHooks.h"
#include "kit/KitPrompts.h"
#include "panes/PaneServices.h"
#include "terminal/view/tests/TermWindowFixture.h"
#include "testing/TestSupport.h"

#include <json/value.h>

#include <QStringList>

#include <initializer_list>

#include <ostream>

// Readable failures for the texts the panes show.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList& texts, std::ostream* out)
{
    *out << '[' << texts.join(QStringLiteral(" | ")).toStdString() << ']';
}

// A terminal main window as the program has it, with the panes registered
// and the panes' questions answered by the test (recorded).
class PanesFixture : public TermWindowFixture {
protected:
    void SetUp() override
    {
        TermWindowFixture::SetUp();
        KitPrompts::Askers askers;
        askers.question = [this](QWidget*, const QString& title, const QString& text, QMessageBox::StandardButtons) {
            questions_.append(title + QLatin1Char('|') + text);
            return questionAnswer_;
        };
        askers.questionWithDontShowAgain = [this](QWidget*, const QString&, const QString&,
                                               QMessageBox::StandardButtons, bool* dontShowAgain) {
            *dontShowAgain = false;
            return closeAnswer_;
        };
        KitPrompts::install(askers);
    }

    void TearDown() override
    {
        PaneServices::install(PaneServices::Services());
        TermWindowFixture::TearDown();
        if (shippedActions_)
            KitHooks::install(previousHooks_);
    }

    // The shipped files in the profile and the actions layer the program
    // installs at its start, until the test ends.
    void useShippedActions(std::initializer_list<const char*> files)
    {
        for (const char* file : files)
            profile_.writeShipped(QLatin1String(file), TestSupport::readFile(TestSupport::shippedPath(file)));
        profile_.reload();
        previousHooks_ = KitHooks::hooks();
        shippedActions_ = true;
        KitHooks::Hooks hooks;
        installActionsLayer(hooks);
        KitHooks::install(hooks);
    }

    // A stored session of the store, not written to the file.
    QString addSession(const QString& label, const QString& group, const QString& target = QStringLiteral("/bin/sh"))
    {
        return addShellSession([&](Json::Value& session) {
            session["session.label"] = label.toStdString();
            session["session.group"] = group.toStdString();
            session["session.target"] = target.toStdString();
        });
    }

    QStringList questions_;
    QMessageBox::StandardButton questionAnswer_ = QMessageBox::Yes;

private:
    KitHooks::Hooks previousHooks_;
    bool shippedActions_ = false;
};
