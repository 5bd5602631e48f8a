#pragma once

class QLineEdit;

// Lets a line edit complete file and folder paths while typing, from the
// whole file system. The completer belongs to the line edit.
void attachPathCompleter(QLineEdit* edit);
