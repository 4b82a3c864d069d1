#pragma once

class QApplication;

namespace velmora
{

class Dialogs;

// The program's start-up: splash, encoder check, then either the failure message and exit, or the
// windows and the event loop. `jobs` is how many files a batch converts at once (0: as many as
// the machine has cores). Returns the program's exit code.
int runStartup(QApplication& app, Dialogs& dialogs, int jobs = 0);

} // namespace velmora
