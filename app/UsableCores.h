#pragma once

// The processors the calling thread may run on: its affinity mask (taskset,
// a container's share), not every processor the machine has, so a program
// held to a few cores does not crowd them with workers taking turns. At
// least 1.
int usableCores();
