#pragma once

// Settings of the whole process, made before anything else runs. The program
// and every benchmark that times one of its paths call this same function, so
// that a figure is taken on the process a person runs.
void setUpProcess();
