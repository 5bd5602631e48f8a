#pragma once

#include "app/CGlobalConfig.h"
#include "app/SuperApplication.h"
#include "editor/CEditorConfig.h"
#include "editor/EditorLanguage.h"
#include "editor/EditorView.h"
#include "editor/EditorWindow.h"
#include "editor/FileReader.h"
#include "kit/KitPrompts.h"
#include "kit/MainWindow.h"
#include "testing/TestProfile.h"
#include "testing/TestSupport.h"
#include "text/document/Document.h"
#include "text/editor/Editor.h"
#include "text/widgets/EditorPlatform.h"
#include "text/widgets/EditorWidget.h"

#include <QAction>
#include <QDirIterator>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Files opened in editor tabs of the program's main window, as a person
// opens them: the shipped settings, actions, key maps, menus and language
// folders on a fresh profile.
class ShippedEditorTab : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* folder : {"global", "editor/configs", "editor/schemes"})
            copyShipped(QLatin1String(folder));
        profile_.reload();
        // The languages are listed once per process, with the folders of the
        // profile of that time, which goes with its test: each is read now,
        // while those folders are there (a second read is none).
        CEditorConfig* config = CEditorConfig::instance();
        config->loadConfig();
        for (EditorLanguage* language : config->languages())
            config->loadLanguageFiles(language);
        globalConfig()->setValue("text.fontFamily1", QStringLiteral("DejaVu Sans Mono"));
        KitPrompts::install({[](QWidget*, const QString&, const QString&, QMessageBox::StandardButtons) {
                                 return QMessageBox::Discard;
                             },
                             {}, {}, {}});
        main_ = static_cast<MainWindow*>(app()->openWindow());
        ASSERT_NE(main_, nullptr);
        main_->resize(800, 600);
        main_->addKit(QStringLiteral("Editor"), true, QByteArray());
        window_ = qobject_cast<EditorWindow*>(main_->currentKit(true));
        ASSERT_NE(window_, nullptr);
        TestSupport::spin(50);
    }

    void TearDown() override
    {
        app()->exit();
        TestSupport::waitUntil([] { return app()->windows().isEmpty(); });
        app()->clearClosedWindows();
        KitPrompts::install({});
    }

    static SuperApplication* app() { return static_cast<SuperApplication*>(QCoreApplication::instance()); }

    void copyShipped(const QString& folder)
    {
        const QString root = TestSupport::shippedPath(folder);
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            profile_.writeShipped(folder + path.mid(root.size()), TestSupport::readFile(path));
        }
    }

    // The file, written under the name, in a tab once it is loaded and its
    // document has the language its name asks for. The first file of a
    // language shows plain text while a worker reads the language's files,
    // and keys typed meanwhile meet no completion or indentation rules: a test
    // alone in its run, or first in it, would otherwise type into plain text.
    EditorView* openFile(const QString& name, const QByteArray& code)
    {
        const QString path = folder_.filePath(name);
        EXPECT_TRUE(TestSupport::writeFile(path, code));
        auto* view = dynamic_cast<EditorView*>(window_->openView(path, true, QStringLiteral("Last"), nullptr));
        EXPECT_NE(view, nullptr);
        if (!view)
            return nullptr;
        EXPECT_TRUE(TestSupport::waitUntil([&] { return view->isLoaded(); }, 20000));
        if (FileReader::matchLanguageByFileName(path)) {
            const Document* document = view->edit()->editor()->document();
            EXPECT_TRUE(TestSupport::waitUntil([&] { return document->language() != nullptr; }, 20000)) << path.toStdString();
        }
        return view;
    }

    // The C file in a tab whose document has its folds.
    EditorView* openC(const QByteArray& code, bool waitForFolds = true)
    {
        EditorView* view = openFile(QStringLiteral("sample.c"), code);
        if (!view)
            return nullptr;
        Editor* editor = view->edit()->editor();
        if (waitForFolds) {
            EXPECT_TRUE(TestSupport::waitUntil([&] { return (editor->lineFoldFlags(1, false) & 0x0C) == 0x08; }, 10000));
        }
        return view;
    }

    // The action of the menu bar's menu whose entry has the given text.
    QAction* menuAction(const QString& menuTitle, const QString& text) const
    {
        for (QMenuBar* bar : window_->findChildren<QMenuBar*>()) {
            for (QAction* top : bar->actions()) {
                if (top->text() != menuTitle || !top->menu())
                    continue;
                if (QAction* action = findIn(top->menu(), text))
                    return action;
            }
        }
        return nullptr;
    }

    static QAction* findIn(QMenu* menu, const QString& text)
    {
        for (QAction* action : menu->actions()) {
            if (action->text() == text)
                return action;
            if (action->menu()) {
                if (QAction* inner = findIn(action->menu(), text))
                    return inner;
            }
        }
        return nullptr;
    }

    TestProfile profile_;
    QTemporaryDir folder_;
    MainWindow* main_ = nullptr;
    EditorWindow* window_ = nullptr;
};

