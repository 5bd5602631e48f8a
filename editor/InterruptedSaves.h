#pragma once

class QString;
class QWidget;
class SuperApplication;

// Saves cut short while they wrote over their file (the program killed, the
// machine down): the file may hold the start of the new text over the rest
// of the old, and the new text is whole in a copy. The person is told and
// chooses: put the whole new text back, keep the file as it is (the copies
// go), or be asked again later. Where the name no longer names the file, or
// the file changed since, the copies may be the only whole texts: nothing is
// put back, the person is told where they are, and they go only on an
// explicit Delete Copies. Where the copies are not where they were (a moved
// folder, a drive not mounted), nothing is removed: the person may let the save go, and
// opening the file where it is now finds copies beside it. The questions go
// through KitPrompts.
namespace InterruptedSaves {

// At start-up: clears what saves cut short left behind, then asks about
// each one cut short while it wrote over its file.
void offerAtStartUp(QWidget* parent);
// Does what offerAtStartUp does once, the check off the GUI thread and the
// questions after it, and only once the
// application holds its profile: a copy on a profile in use (which may quit)
// must neither clear that profile's saves nor ask about them.
void offerOnceProfileHeld(SuperApplication* application);
// Before a file is opened: asks about its save cut short, when there is one.
void offerFor(QWidget* parent, const QString& path);

} // namespace InterruptedSaves
