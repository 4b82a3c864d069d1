// Shows the real main window playing the joins of the first of the given files, trimmed
// everywhere, through a sound server of its own, and saves a picture of the window once the
// second join plays, with its cut outlined and the playhead on it, for a person to look at:
// play_shot <png> <file>...
#include "tests/support/picture_windows.h"
#include "tests/support/sound_server.h"
#include "ui/list_preview.h"
#include "ui/play_controls.h"
#include "ui/waveform_strip.h"

#include "playback/player.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>

int main(int argc, char* argv[])
{
    // Before the window looks for a sound output.
    velmora::test::SoundServer server;
    if (!server.start()) {
        std::fprintf(stderr, "no sound server: %s\n", server.error().c_str());
        return 1;
    }
    velmora::test::PictureWindows windows(argc, argv);
    if (!velmora::test::hasArguments(argc, 2, "play_shot <png> <file>..."))
        return 2;
    // The null sink plays in real time only while its monitor is recorded.
    server.startRecording();
    velmora::Tmain& main = windows.forms.main;
    main.radio_all->setChecked(true);
    for (int i = 2; i < argc; ++i)
        main.add_file_b(argv[i]);
    main.ListView1->selectionModel()->select(main.ListView1->model()->index(0, 0),
                                             QItemSelectionModel::ClearAndSelect |
                                                 QItemSelectionModel::Rows);
    main.show();
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer onJoin;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        velmora::PlayControls& controls = *main.playControls;
        if (!controls.playing() && main.preview->queue().idle() && main.preview->upToDate())
            controls.playCutsButton()->click();
        if (main.waveform->markedCut() == 1 && !onJoin.isValid())
            onJoin.start();
        if ((onJoin.isValid() && onJoin.elapsed() > 900) || clock.elapsed() > 60000) {
            main.grab().save(QString::fromLocal8Bit(argv[1]));
            controls.stop();
            windows.app.quit();
        }
    });
    poll.start(20);
    return windows.app.exec();
}
