#include "testing/TestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// Fails a test that leaves a top-level window behind: a window outlives its
// test with its timers and periodic checks, which then act in the tests that
// follow (a lock check of a forgotten main window fires in another test). A
// window counts once deferred deletions have run; windows inside a leftover
// window are its own, so only the outermost is named.
class LeftWindowCheck : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        before_.clear();
        for (QWidget* window : QApplication::topLevelWidgets())
            before_.append(window);
    }

    void OnTestEnd(const testing::TestInfo&) override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QList<QWidget*> left;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!existedBefore(window) && !isTransient(window))
                left.append(window);
        }
        for (QWidget* window : qAsConst(left)) {
            QWidget* parent = window->parentWidget();
            if (parent && left.contains(parent->window()))
                continue;
            ADD_FAILURE() << "the test left a top-level window: " << window->metaObject()->className() << " \""
                          << window->objectName().toStdString() << "\""
                          << (window->isVisible() ? " (shown)" : " (hidden)");
        }
    }

private:
    bool existedBefore(QWidget* window) const
    {
        // A window deleted during the test nulls its guard, so a new window at
        // the same address is not taken for it.
        for (const QPointer<QWidget>& old : before_) {
            if (old == window)
                return true;
        }
        return false;
    }

    // The toolkit's own tip label deletes itself a moment after it hides.
    static bool isTransient(QWidget* window)
    {
        return window->objectName() == QLatin1String("qtooltip_label");
    }

    QList<QPointer<QWidget>> before_;
};

} // namespace

// Every test binary runs with a real application object, so widgets, timers
// and queued signals behave as they do in the program.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleTest(&argc, argv);
    // The application object stays alive until the process ends: destroying it
    // makes the offscreen platform drop its screens without freeing them, which
    // the leak checker would report against every test binary.
    QApplication* application = createTestApplication(argc, argv);
    Q_UNUSED(application);
    // Appended after the result printer, whose end event comes last, so the
    // failure shows under the test that left the window.
    testing::UnitTest::GetInstance()->listeners().Append(new LeftWindowCheck);
    return RUN_ALL_TESTS();
}
