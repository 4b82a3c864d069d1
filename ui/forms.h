#pragma once

#include "ui/p_about.h"
#include "ui/p_main.h"
#include "ui/p_progress.h"

namespace velmora
{

// The program's three windows, created in start-up's order (main window, progress dialog, about
// box) and wired to each other. Tests may put a derived main window in place of Tmain.
template <typename Main = Tmain> struct Forms {
    explicit Forms(Dialogs& dialogs) : main(dialogs), progress(&main), about(dialogs, &main)
    {
        main.setForms(&progress, &about);
    }

    Main main;
    Tprogress progress;
    Tabout about;
};

} // namespace velmora
