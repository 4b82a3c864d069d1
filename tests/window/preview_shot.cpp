// Shows the real main window with the given files in its list, the first selected, waits until
// the "After" column and the waveform are worked out, and saves a picture of the window, for a
// person to look at: preview_shot <png> <mode 0-6>[a] <file>... ("a": the automatic threshold).
#include "tests/support/picture_windows.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTreeWidget>

#include <cstdio>
#include <string_view>

int main(int argc, char* argv[])
{
    velmora::test::PictureWindows windows(argc, argv);
    if (!velmora::test::hasArguments(argc, 3, "preview_shot <png> <mode 0-6>[a] <file>..."))
        return 2;
    velmora::Tmain& main = windows.forms.main;
    QRadioButton* modes[] = {main.radio_begin, main.radio_end,    main.radio_beginend,
                             main.radio_all,   main.radio_begin2, main.radio_end2,
                             main.radio_all2};
    modes[std::clamp(std::atoi(argv[2]), 0, 6)]->setChecked(true);
    if (std::string_view(argv[2]).ends_with('a'))
        main.cbk_autothreshold->click();
    for (int i = 3; i < argc; ++i)
        main.add_file_b(argv[i]);
    main.ListView1->selectionModel()->select(main.ListView1->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    main.show();
    velmora::test::whenPreviewDone(main, [&] {
        main.grab().save(QString::fromLocal8Bit(argv[1]));
        windows.app.quit();
    });
    return windows.app.exec();
}
