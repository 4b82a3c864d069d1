#pragma once

#include <optional>
#include <string_view>

namespace velmora
{

// The number of files at once as a command line gives it: decimal digits only (no sign, no
// blanks), 1 or more. A number larger than an int holds is the largest one, since the batch caps
// it at the list's length anyway. Nothing for any other text. Both programs read --jobs so.
std::optional<int> jobCountFromText(std::string_view text);

// How many files a batch converts at once: the number asked for (0 or less: one per core), never
// more than the list's files, and never more than the program's descriptors can carry (each
// running file holds a handful: its encoder's pipes, its thread's wake-up, the end trim's pipe),
// so that a huge number cannot make the program run out of them. At least one. `descriptors`:
// how many the program may still open (freeDescriptors()).
int jobsForBatch(int requested, int rows, int cores, long descriptors);

// The descriptors the program may hold (its soft limit).
long descriptorLimit();

// The descriptors the program may still open: its limit less those it holds now. A worker thread
// that finds none for its event loop would end the whole program, so the count of files at once
// is taken from what is free, not from the limit alone.
long freeDescriptors();

// Whether the probe helper, which holds descriptors for as long as it stays, may describe a file
// when the program may still open `descriptors`: only with room for a conversion beside it, so
// that the helper never costs a file its conversion.
bool roomForProbeHelper(long descriptors);

} // namespace velmora
