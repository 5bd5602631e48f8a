#pragma once

class QRegion;
class QWidget;

// Takes the X server's round trip for a window's last painted image out of
// the next paint. On X the backing store hands each flushed area to the
// server in shared memory, and a paint over an area still in flight first
// waits for the server to have read it. A typed key's echo paints its row
// again a little later, so that wait fell into every key. Once the paint
// that touched an area has been flushed, this asks the backing store to
// ready the same area while the program is idle; the next paint there starts
// at once. Does nothing off the xcb platform or for translucent windows,
// whose readied areas are cleared. GUI thread only.
namespace BackingStoreSettle {

// Notes that `painted` drew `region` (its own coordinates) in this pass.
void painted(QWidget* painted, const QRegion& region);

} // namespace BackingStoreSettle
