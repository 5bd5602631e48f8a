// Per-selection operations: the four ends of a selection and their virtual
// space (the columns beyond the line end). Index -1 is the main selection.
#include "text/widgets/TextView.h"

// The methods take the position first, the messages the index first: setSelectionCaretP(120, 0)
// sends index 0, then 120. Both are plain integers, so the compiler would not notice a swap.
void TextView::setSelectionCaretP(int64_t position, int index) { send(2576, index, qlonglong(position)); }
void TextView::setSelectionAnchorP(int64_t position, int index) { send(2578, index, qlonglong(position)); }
void TextView::setSelectionStartP(int64_t position, int index) { send(2584, index, qlonglong(position)); }
void TextView::setSelectionEndP(int64_t position, int index) { send(2586, index, qlonglong(position)); }
// Each of these getters uses the number one above its setter below, such as 2581 to read and 2580
// to write the caret's space.
int TextView::selectionCaretVirtualSpace(int index) const { return send(2581, index).toInt(); }
int TextView::selectionAnchorVirtualSpace(int index) const { return send(2583, index).toInt(); }
int TextView::selectionStartVirtualSpace(int index) const { return send(2589, index).toInt(); }
int TextView::selectionEndVirtualSpace(int index) const { return send(2591, index).toInt(); }
// The order is turned round here as well: a space of 3 for selection 0 is sent as 0, then 3.
void TextView::setSelectionCaretVirtualSpace(int space, int index) { send(2580, index, space); }
void TextView::setSelectionAnchorVirtualSpace(int space, int index) { send(2582, index, space); }
void TextView::setSelectionStartVirtualSpace(int space, int index) { send(2588, index, space); }
void TextView::setSelectionEndVirtualSpace(int space, int index) { send(2590, index, space); }
int TextView::selectionType(int index) const { return send(2593, index).toInt(); }
