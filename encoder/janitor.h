#pragma once

// What the program leaves in the world while it works (encoders' process groups, temporary
// outputs) must not outlive it, even when it is killed outright. One small process per program,
// the janitor, holds the other end of a socket and a list of those things; the program adds and
// removes entries as it starts and ends them. When the socket's last sender goes (the program has
// ended, however), the janitor ends every group, finishes or undoes a placing under way and
// removes every file still listed, then exits.
// A program that ends in order has nothing listed by then, so the janitor only exits.

#include <string>
#include <sys/types.h>

namespace velmora::janitor
{

// Forks the janitor. Call once, early in main(), while the program has a single thread: the child
// is a copy of the program as it is at that moment. Returns false when no janitor could be
// started; the program then works as before, without the guarantee.
bool start();

// Whether a janitor is there to take entries.
bool running();

// The entries. Safe from any thread; a no-op without a janitor. Paths are exact bytes.
void watchFile(const std::string& path);
void releaseFile(const std::string& path);
void releaseGroup(pid_t group);

// A finished output on its way to its name, from before an earlier file of that name goes to the
// trash until the output has the name: should the program end meanwhile, the janitor gives the
// output the name if it is free, and removes it otherwise.
void watchPlacing(const std::string& temporary, const std::string& output);
void releasePlacing(const std::string& temporary, const std::string& output);

// For the child of a run, between fork and exec (only async-signal-safe calls there): lists the
// child's own process group, before anything of the run can exist in it.
void watchOwnGroupInChild(pid_t group);

} // namespace velmora::janitor
