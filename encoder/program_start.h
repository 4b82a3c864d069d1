#pragma once

// What each of Velmora's programs does first, before it makes a thread or a window.

#include "encoder/clientpath.h"
#include "encoder/janitor.h"
#include "encoder/probe_helper.h"

namespace velmora
{

// Starts the janitor, forked while the program has one thread, so that whatever the program
// leaves running or on disk goes with the program, however it ends. The installed build of a
// program (built with VELMORA_INSTALLED_WINDOWS_DIR) finds its encoder link beside its own
// installation, and its probe helper too, with the ffmpeg that the link leads to.
inline void startProgram()
{
    janitor::start();
#ifdef VELMORA_INSTALLED_WINDOWS_DIR
    setBuiltInWindowsDirectory(VELMORA_INSTALLED_WINDOWS_DIR);
    setBuiltInProbeHelper(VELMORA_INSTALLED_PROBE_HELPER, VELMORA_INSTALL_ENCODER);
#endif
}

} // namespace velmora
