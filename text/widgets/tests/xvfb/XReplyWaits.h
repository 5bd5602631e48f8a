#pragma once

// How many times the GUI thread has waited for a reply from the X server:
// a round trip, which a paint or a key should not need.
namespace XReplyWaits {

int onGuiThread();

} // namespace XReplyWaits
