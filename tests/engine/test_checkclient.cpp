/*
 * Tests the check that the encoder is present, made either in one call (checkclient) or in two
 * halves (ClientCheck start, then finish). The tests run against the system's encoder and against
 * FakeEncoder scripts that print the banner whole, split, after padding, on standard error or not
 * at all. Each test checks the result, the failure code written, the version that encoderVersion
 * keeps, and that the child process count returns to where it was.
 */
#include "batch/end_trim.h"
#include "encoder/checkclient.h"
#include "encoder/encoder_version.h"
#include "tests/support/fake_encoder.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <thread>

using namespace velmora;
using velmora::test::FakeEncoder;

TEST(CheckClient, RealEncoderIsRecognised)
{
    std::string code;
    EXPECT_TRUE(checkclient(code));
    EXPECT_EQ(code, "");
}

TEST(CheckClient, BannerRecognitionAcrossReads)
{
    // 600 bytes of padding put the banner past the first 512 bytes of output.
    const std::string pad(600, '#');
    struct Case {
        const char* name;
        std::string script;
        bool found;
    };
    // The cases expect a banner split over two reads to be found and one split over three reads to
    // be missed, as bannerSeen joins only the previous chunk and the current one. A banner in
    // capitals is not matched.
    const std::vector<Case> cases{
        {"after more than 512 bytes", "out " + pad + "ffmpeg version 5.1\n", true},
        {"split across two reads", "out ffmpeg ve\ndrain\nout rsion 5.1\n", true},
        {"spread over three reads", "out ffmpeg v\ndrain\nout ersi\ndrain\nout on 5.1\n", false},
        {"in capitals", "out FFMPEG VERSION 5.1\n", false},
        {"on standard error", "err ffmpeg version 5.1\n", true},
        {"never printed", "out Hyper fast Audio and Video encoder\nexit 1\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEncoder fake(c.script);
        std::string code;
        EXPECT_EQ(checkclient(code), c.found);
        // Only a missing program writes a code ("002" below). A program without a banner leaves
        // the code empty.
        EXPECT_EQ(code, "") << "an encoder without banner writes no code";
    }
}

TEST(CheckClient, GoesOnAsSoonAsTheBannerIsSeenAndLeavesNoChild)
{
    FakeEncoder fake("out ffmpeg version 5.1\nhang\n");
    const int children = velmora::test::childProcessCount();
    QElapsedTimer clock;
    clock.start();
    std::string code;
    EXPECT_TRUE(checkclient(code));
    // The script does not end after its banner. The check must still return well within 10 s and
    // leave no extra child.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(CheckClient, InTwoHalvesTheBannerWaitsWhileTheCallerWorks)
{
    // The encoder prints its banner and ends while the caller is busy and reads nothing.
    FakeEncoder fake("out ffmpeg v\ndrain\nout ersion 6.1.1 Copyright\nexit 0\n");
    const int children = velmora::test::childProcessCount();
    ClientCheck check;
    check.start();
    EXPECT_EQ(velmora::test::childProcessCount(), children + 1) << "started before finish()";
    // Nothing reads during this wait, so the fake has printed both halves before finish() starts
    // reading.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::string code;
    EXPECT_TRUE(check.finish(code));
    EXPECT_EQ(code, "");
    EXPECT_EQ(encoderVersion(), "6.1.1");
    // finish() goes on with the process that start() began, so the fake was started only once.
    EXPECT_EQ(fake.starts(), 1);
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(CheckClient, InTwoHalvesFailuresAnswerAsTheWholeCheck)
{
    struct Case {
        const char* name;
        const char* script; // nullptr: no encoder at all
        bool found;
        const char* code;
    };
    const Case cases[] = {
        {"no encoder", nullptr, false, "002"},
        {"no banner", "out usage: ffmpeg [options]\nexit 1\n", false, ""},
        {"banner", "out ffmpeg version 5.1\n", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeEncoder fake(c.script ? c.script : "");
        // Deleting the fake's program gives the case of no encoder at all.
        if (!c.script)
            std::filesystem::remove(fake.clientPath());
        std::string whole;
        EXPECT_EQ(checkclient(whole), c.found);
        EXPECT_EQ(whole, c.code);
        ClientCheck check;
        check.start();
        std::string halves;
        // The two-halves form must give the same result and code as checkclient.
        EXPECT_EQ(check.finish(halves), c.found);
        EXPECT_EQ(halves, c.code);
    }
}

TEST(CheckClient, ACheckNeverFinishedLeavesNoChild)
{
    FakeEncoder fake("hang\n");
    const int children = velmora::test::childProcessCount();
    {
        ClientCheck check;
        check.start();
        EXPECT_EQ(velmora::test::childProcessCount(), children + 1);
    }
    // The check left its scope unfinished, and its destruction must have ended the child.
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(CheckClient, BannerSeenJoinsOnlyTwoChunks)
{
    EXPECT_TRUE(bannerSeen("ffmpeg ", "version"));
    EXPECT_TRUE(bannerSeen("", "xx ffmpeg version"));
    // The two chunks are joined as they stand, with no blank added, and the match is
    // case-sensitive.
    EXPECT_FALSE(bannerSeen("ffmpeg", "version"));
    EXPECT_FALSE(bannerSeen("Ffmpeg ", "version"));
}

TEST(CheckClient, TheBannersVersionIsKeptWhole)
{
    // The version is the word right after the banner. With two blanks there is no such word, and
    // the result is empty.
    const std::vector<std::pair<std::string, std::string>> banners{
        {"ffmpeg version 5.1.6-0+deb12u1 Copyright (c) 2000-2024", "5.1.6-0+deb12u1"},
        {"xx\nffmpeg version n5.1.2\n", "n5.1.2"},
        {"ffmpeg version 7.0.2-static https://johnvansickle.com", "7.0.2-static"},
        {"ffmpeg version 5.1.9-0+deb12u1", "5.1.9-0+deb12u1"}, // the read ended after it
        {"ffmpeg version  5.1 ", ""},                          // no version word
        {"Hyper fast Audio and Video encoder", ""},
    };
    for (const auto& [text, version] : banners)
        EXPECT_EQ(bannerVersion(text), version) << text;

    std::string code;
    ASSERT_TRUE(checkclient(code));
    const std::string real = encoderVersion();
    EXPECT_TRUE(endScanVerifiedFor(real)) << "the system's encoder: " << real;
    {
        FakeEncoder fake("out ffmpeg v\ndrain\nout ersion 6.1.1 Copyright\n");
        EXPECT_TRUE(checkclient(code));
        EXPECT_EQ(encoderVersion(), "6.1.1");
    }
    // A later check of the system's encoder replaces the fake's version, so encoderVersion
    // reflects the last check made here.
    EXPECT_TRUE(checkclient(code));
    EXPECT_EQ(encoderVersion(), real);
}
