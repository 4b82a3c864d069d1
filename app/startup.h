#pragma once

class QApplication;

namespace velmora
{

class Dialogs;

// The program's start-up: splash, encoder check, then either the failure message and exit, or the
// windows and the event loop. Returns the program's exit code.
int runStartup(QApplication& app, Dialogs& dialogs);

} // namespace velmora
