// A window manager on the test's X display for the whole run: full screen,
// focus and the placement of floating panes are its business, so the tests
// meet them as a person does. The run fails when it cannot start one.

#include "testing/TestWindowManager.h"

#include <gtest/gtest.h>

namespace test_WindowManagerUnderX {

::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(TestSupport::newWindowManagerEnvironment());

} // namespace test_WindowManagerUnderX
