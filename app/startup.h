#pragma once

#include <string>
#include <vector>

class QApplication;

namespace velmora
{

class Dialogs;

// The program's start-up: splash, encoder check, then either the failure message and exit, or the
// windows and the event loop. `jobs` is how many files a batch converts at once (0: as many as
// the machine has cores); `names` are the files and folders to list once the window is up.
// Returns the program's exit code.
int runStartup(QApplication& app, Dialogs& dialogs, int jobs = 0,
               const std::vector<std::string>& names = {});

} // namespace velmora
