#pragma once

// Makes the master-password request show the real password dialogs. The
// program calls it once at start-up; tests of the lower layers never do.
void installPasswordDialogs();
