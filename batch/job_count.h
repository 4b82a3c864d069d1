#pragma once

namespace velmora
{

// How many files a batch converts at once: the number asked for (0 or less: one per core), never
// more than the list's files, and never more than the program's descriptors can carry (each
// running file holds a handful: its encoder's pipes, its thread's wake-up, the end trim's pipe),
// so that a huge number cannot make the program run out of them. At least one.
int jobsForBatch(int requested, int rows, int cores, long descriptorLimit);

// The descriptors the program may hold (its soft limit), for jobsForBatch.
long descriptorLimit();

} // namespace velmora
