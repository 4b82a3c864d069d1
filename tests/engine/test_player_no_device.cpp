// Without a sound output the player says so and starts nothing.
#include "playback/player.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/sound_server.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velmora
{
namespace
{

TEST(PlayerWithoutDevice, SaysWhyAndStartsNoEncoder)
{
    QTemporaryDir dir;
    test::withoutSoundServer(dir.path());
    EXPECT_FALSE(Player::deviceAvailable());
    EXPECT_TRUE(Player::unavailableReason().contains("No sound output"));
    Player player;
    EXPECT_FALSE(player.play("/nowhere/a.wav", PlaybackSource{"anull", ""}, {}));
    EXPECT_FALSE(player.playing());
    EXPECT_EQ(test::encoderProcessCount(), 0);
}

} // namespace
} // namespace velmora
