// The play buttons beside the waveform, on a system without a sound output: there, named for a
// screen reader, and disabled with a tooltip that says why.
#include "tests/support/scripted_dialogs.h"
#include "tests/support/sound_server.h"
#include "ui/p_main.h"
#include "ui/play_controls.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTemporaryDir>

namespace velmora
{
namespace
{

TEST(PlayControls, WithoutASoundOutputTheButtonsSayWhy)
{
    // Before the window asks for the sound output for the first time in this program.
    QTemporaryDir dir;
    test::withoutSoundServer(dir.path());
    test::ScriptedDialogs dialogs;
    Tmain main{dialogs};
    QPushButton* play = main.playControls->playButton();
    QPushButton* playCuts = main.playControls->playCutsButton();
    EXPECT_EQ(play->accessibleName(), "Play");
    EXPECT_EQ(playCuts->accessibleName(), "Play cuts");
    for (QPushButton* button : {play, playCuts}) {
        EXPECT_FALSE(button->isEnabled());
        EXPECT_TRUE(button->toolTip().startsWith("No sound output was found"));
        EXPECT_EQ(button->accessibleDescription(), button->toolTip());
    }
    // Remove, Clear and Process stop playback; with nothing playing they change nothing here.
    main.playControls->stop();
    EXPECT_FALSE(main.playControls->playing());
    EXPECT_FALSE(play->isChecked());
}

} // namespace
} // namespace velmora
