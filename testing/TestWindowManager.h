#pragma once

namespace testing {
class Environment;
}

namespace TestSupport {

// A window manager (openbox) on the test's X display for the whole run of a
// test binary, so that focus, activation and popup grabs happen as a person
// meets them. Nothing off X or where the display already has one; the run
// fails when openbox or xprop is missing or does not take the display.
// Registered once with ::testing::AddGlobalTestEnvironment, which owns it.
::testing::Environment* newWindowManagerEnvironment();

} // namespace TestSupport
