/*
 * Tests checkclient, which runs the encoder and reports whether its output shows the lowercase
 * banner "ffmpeg version", and bannerSeen, which looks for the banner in one chunk joined to the
 * next. FakeEncoder scripts the output read by read. The cases show that the banner is found on
 * either stream and past 512 bytes, that it can span one read boundary but not two, and that
 * checkclient returns as soon as it sees the banner and leaves no child running.
 */
#include "app/checkclient.h"
#include "tests/support/fake_encoder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

using namespace velmora;
using velmora::test::FakeEncoder;

TEST(CheckClient, RealEncoderIsRecognised)
{
    // The code argument stays empty in every case here, including when the check fails.
    std::string code;
    EXPECT_TRUE(checkclient(code));
    EXPECT_EQ(code, "");
}

TEST(CheckClient, BannerRecognitionAcrossReads)
{
    // 600 bytes of padding push the banner beyond the first 512 bytes.
    const std::string pad(600, '#');
    struct Case {
        const char* name;
        std::string script;
        bool found;
    };
    const std::vector<Case> cases{
        {"after more than 512 bytes", "out " + pad + "ffmpeg version 5.1\n", true},
        {"split across two reads", "out ffmpeg ve\ndrain\nout rsion 5.1\n", true},
        {"spread over three reads", "out ffmpeg v\ndrain\nout ersi\ndrain\nout on 5.1\n",
         false},
        {"in capitals", "out FFMPEG VERSION 5.1\n", false},
        {"on standard error", "err ffmpeg version 5.1\n", true},
        {"never printed", "out Hyper fast Audio and Video encoder\nexit 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEncoder fake(c.script);
        std::string code;
        EXPECT_EQ(checkclient(code), c.found);
        EXPECT_EQ(code, "") << "an encoder without banner writes no code";
    }
}

TEST(CheckClient, GoesOnAsSoonAsTheBannerIsSeenAndLeavesNoChild)
{
    // The fake hangs after printing the banner, so the call can only return within 10 s if it
    // stops waiting once the banner is seen.
    FakeEncoder fake("out ffmpeg version 5.1\nhang\n");
    const int children = velmora::test::childProcessCount();
    QElapsedTimer clock;
    clock.start();
    std::string code;
    EXPECT_TRUE(checkclient(code));
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(CheckClient, BannerSeenJoinsOnlyTwoChunks)
{
    // The banner counts only when the two chunks joined read "ffmpeg version" exactly, in
    // lowercase and with the space.
    EXPECT_TRUE(bannerSeen("ffmpeg ", "version"));
    EXPECT_TRUE(bannerSeen("", "xx ffmpeg version"));
    EXPECT_FALSE(bannerSeen("ffmpeg", "version"));
    EXPECT_FALSE(bannerSeen("Ffmpeg ", "version"));
}
