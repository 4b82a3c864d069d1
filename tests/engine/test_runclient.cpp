/*
 * Tests runclient against a scripted fake encoder placed at clientpath(), covering start and
 * channel failures, chunked output, stopping, hooks that end the run or throw, and the release of
 * children and descriptors. Each test gives a FakeEncoder a script, then drives one run through a
 * Recorder. The Recorder prepends clientpath() to the arguments, wraps the start, stop, chunk and
 * end hooks so each call is logged in order, and keeps the result and the code runclient may
 * write. The leak tests take child-process and descriptor counts before the run and expect the
 * same counts after it, and endsSoon polls /proc to tell whether a given process has ended.
 */
#include "encoder/clientpath.h"
#include "encoder/runclient.h"
#include "tests/support/fake_encoder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using velmora::test::FakeEncoder;

namespace
{

// The tests expect c2 when the encoder cannot be started and c1 when the channel cannot be
// created.
const RunCodes codes{"c1", "c2", "c3", "c4"};

// Runs the encoder at clientpath() with arguments and records what the hooks saw.
struct Recorder {
    std::vector<std::string> events; // "start", "chunk", "end", "stop"
    std::vector<std::string> chunks;
    // Starts as a marker so a test can tell whether runclient wrote the code at all.
    std::string code = "untouched";
    bool result = false;
    // When unset, no stop hook is passed to runclient; when set, it receives the run's result by
    // reference and returns whether to stop.
    std::function<bool(bool&)> stop;
    std::function<void(const std::string&, RunState&)> onChunk;

    bool run(std::vector<std::string> args = {})
    {
        args.insert(args.begin(), clientpath());
        RunHooks hooks;
        hooks.start = [this] { events.push_back("start"); };
        if (stop)
            hooks.stop = [this](bool& r) {
                // Stop is logged only when the test's hook actually asks to stop, so polls that do
                // not stop leave no trace in events.
                const bool s = stop(r);
                if (s)
                    events.push_back("stop");
                return s;
            };
        hooks.chunk = [this](const std::string& chunk, RunState& state) {
            events.push_back("chunk");
            chunks.push_back(chunk);
            if (onChunk)
                onChunk(chunk, state);
        };
        hooks.end = [this](RunState& state) {
            events.push_back("end");
            // Marking success here is why a normal end returns true even when the child exits with
            // a nonzero status.
            state.result = true;
        };
        result = runclient(Command{args, ""}, hooks, codes, code);
        return result;
    }

    std::string all() const
    {
        std::string text;
        for (const auto& c : chunks)
            text += c;
        return text;
    }
};

// Whether the process is gone (or a zombie nobody has reaped yet) within five seconds.
bool endsSoon(pid_t pid)
{
    // 500 polls of 10 ms each give the five-second limit.
    for (int i = 0; i < 500; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        // The state letter sits two characters after the last ')', since the command name in
        // parentheses may itself contain ')' or blanks; a missing or unreadable stat file counts
        // as gone.
        if (!stat || !std::getline(stat, line) || line.substr(line.rfind(')') + 2, 1) == "Z")
            return true;
        QTest::qWait(10);
    }
    return false;
}

} // namespace

TEST(RunClient, EncoderThatCannotBeStartedGivesTheStartCode)
{
    FakeEncoder fake("exit 0\n");
    const std::string client = fake.clientPath();

    struct Case {
        const char* name;
        std::function<void()> prepare;
    };
    const std::vector<Case> cases{
        {"missing", [&] { std::filesystem::remove(client); }},
        {"a directory", [&] { std::filesystem::create_directory(client); }},
        {"not executable",
         [&] {
             std::ofstream(client) << "#!/bin/sh\necho ffmpeg version\n";
             ::chmod(client.c_str(), 0644);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left, a file or a directory, before this case prepares
        // its own.
        std::filesystem::remove_all(client);
        c.prepare();
        Recorder rec;
        EXPECT_FALSE(rec.run());
        EXPECT_EQ(rec.code, "c2");
        EXPECT_TRUE(rec.events.empty()) << "no hook runs when the start fails";
    }

    // With the override pointing at a directory that does not exist, the run also fails to start
    // and reports c2.
    velmora::test::WindirOverride nowhere("/nonexistent/velmora-windows");
    Recorder rec;
    EXPECT_FALSE(rec.run());
    EXPECT_EQ(rec.code, "c2");
}

TEST(RunClient, SilentChildRunsEndHandlingOnceAndNoChunkHandling)
{
    FakeEncoder fake("sleep 50\nexit 1\n");
    Recorder rec;
    EXPECT_TRUE(rec.run());
    // Without output the chunk hook never runs, end runs once, and the code stays untouched.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "end"}));
    EXPECT_EQ(rec.code, "untouched");
}

TEST(RunClient, OutputWrittenJustBeforeTheEndComesBeforeTheEndHandling)
{
    FakeEncoder fake("out last words\nexit 0\n");
    Recorder rec;
    rec.run();
    ASSERT_EQ(rec.events.back(), "end");
    EXPECT_EQ(rec.all(), "last words");
    EXPECT_EQ(std::count(rec.events.begin(), rec.events.end(), "end"), 1);
}

TEST(RunClient, OutputAndErrorsFormOneStreamInChunksOfAtMost512Bytes)
{
    FakeEncoder fake("out first;\nerr second;\nrepeat 3000 x\nerr -tail\n");
    Recorder rec;
    rec.run();
    for (const auto& chunk : rec.chunks)
        EXPECT_LE(chunk.size(), 512u);
    EXPECT_EQ(rec.all(), "first;second;" + std::string(3000, 'x') + "-tail");
}

TEST(RunClient, ZeroByteCutsItsChunk)
{
    FakeEncoder fake("out ab\\0cd\ndrain\nout ef\n");
    Recorder rec;
    rec.run();
    // The bytes after the zero byte, cd, are dropped from that chunk; ef arrives as a chunk of its
    // own.
    EXPECT_EQ(rec.chunks, (std::vector<std::string>{"ab", "ef"}));
}

TEST(RunClient, ArgumentsReachTheChildUnchangedWithoutAShell)
{
    FakeEncoder fake("args\n");
    Recorder rec;
    // A Latin-1 file name is not UTF-8: its bytes must still arrive as they are.
    rec.run({"-i", "/tmp/a b/\"q\" $HOME; rm -rf x", "*", "caf\xE9.wav"});
    // Each argument comes back bracketed on its own line, so splitting on the blank, expanding
    // $HOME or *, or re-encoding the \xE9 byte would change the text.
    EXPECT_EQ(rec.all(), "[-i]\n[/tmp/a b/\"q\" $HOME; rm -rf x]\n[*]\n[caf\xE9.wav]\n");
}

TEST(RunClient, AFloodingChildWaitsForTheReaderInsteadOfFillingMemory)
{
    // The child writes 8 MB at once and then says it is done; the reader takes one chunk a
    // second time round. While the reader holds back, the child must block on the pipe.
    FakeEncoder fake("");
    // 1048576 lines of eight bytes make 8 MiB, and the done file appears only after the child has
    // written all of it.
    fake.setScript("repeat 1048576 yyyyyyy\\n\ntouch " + fake.file("done") + "\n");
    Recorder rec;
    bool sawDoneEarly = false;
    int chunks = 0;
    rec.onChunk = [&](const std::string&, RunState& state) {
        // By the second chunk, about 200 ms after the first, the child must still be blocked;
        // ending the run here spares reading 8 MiB at 200 ms per chunk.
        if (++chunks == 2) {
            sawDoneEarly = std::filesystem::exists(fake.file("done"));
            state.endRun = true;
        }
        QTest::qWait(200); // the child gets every chance to write on
    };
    rec.run();
    EXPECT_FALSE(sawDoneEarly) << "the whole output was taken in before the hooks asked for it";
}

TEST(RunClient, StopBeforeTheFirstPassReadsNothingAndEndsTheChild)
{
    FakeEncoder fake("out never read\nhang\n");
    const int children = velmora::test::childProcessCount();
    Recorder rec;
    // Stop is asked before any output is read, so the child's line never becomes a chunk.
    rec.stop = [](bool& result) {
        result = false;
        return true;
    };
    EXPECT_FALSE(rec.run());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "stop"}));
    EXPECT_EQ(rec.code, "untouched");
    // Returning to the starting count means the child was ended and reaped, not left running.
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(RunClient, StopDuringTheRunGivesTheStopResultAndKeepsTheCode)
{
    FakeEncoder fake("out tick\nhang\n");
    const int children = velmora::test::childProcessCount();
    Recorder rec;
    bool seen = false;
    rec.onChunk = [&](const std::string&, RunState&) { seen = true; };
    // Stops only once a chunk has been seen; the result set here is what runclient returns.
    rec.stop = [&](bool& result) {
        result = true;
        return seen;
    };
    EXPECT_TRUE(rec.run());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "chunk", "stop"}));
    EXPECT_EQ(rec.code, "untouched");
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(RunClient, StopSeesAFlagSetByAnEventWhileTheChildIsQuiet)
{
    // The Cancel button's path: the flag is set from the event loop while runclient waits.
    FakeEncoder fake("hang\n");
    bool flag = false;
    // The flag flips only if runclient keeps the Qt event loop turning while it waits on a silent
    // child.
    QTimer::singleShot(100, [&] { flag = true; });
    Recorder rec;
    rec.stop = [&](bool& result) {
        result = false;
        return flag;
    };
    EXPECT_FALSE(rec.run());
    EXPECT_EQ(rec.events.back(), "stop");
}

TEST(RunClient, ChunkHandlingThatEndsTheRunEndsARunningChild)
{
    FakeEncoder fake("out go\nhang\n");
    const int children = velmora::test::childProcessCount();
    Recorder rec;
    // Ending the run from the chunk hook means no end hook follows, and state.result becomes the
    // return value.
    rec.onChunk = [](const std::string&, RunState& state) {
        state.result = true;
        state.endRun = true;
    };
    EXPECT_TRUE(rec.run());
    EXPECT_EQ(rec.events, (std::vector<std::string>{"start", "chunk"}));
    EXPECT_EQ(velmora::test::childProcessCount(), children);
}

TEST(RunClient, HookThatThrowsStillReleasesEverything)
{
    FakeEncoder fake("out boom\nhang\n");
    const int children = velmora::test::childProcessCount();
    const int descriptors = velmora::test::openDescriptorCount();
    Recorder rec;
    rec.onChunk = [](const std::string&, RunState&) { throw std::runtime_error("hook failed"); };
    // The exception leaves runclient, yet the child and the channel's descriptors must be released
    // on the way.
    EXPECT_THROW(rec.run(), std::runtime_error);
    EXPECT_EQ(velmora::test::childProcessCount(), children);
    EXPECT_EQ(velmora::test::openDescriptorCount(), descriptors);
}

TEST(RunClient, MegabytesOfOutputArriveWhole)
{
    FakeEncoder fake("repeat 400000 0123456789\nout END\n");
    std::size_t total = 0;
    std::string tail;
    Recorder rec;
    rec.onChunk = [&](const std::string& chunk, RunState&) {
        total += chunk.size();
        tail = chunk;
    };
    rec.run();
    rec.chunks.clear();
    // 400000 repeats of ten digits give 4000000 bytes, plus three for END.
    EXPECT_EQ(total, 4000003u);
    EXPECT_EQ(tail.substr(tail.size() - 3), "END");
}

TEST(RunClient, ThousandsOfRunsLeaveNoDescriptorsAndNoChildren)
{
    FakeEncoder fake("out ok\n");
    // Warm up once so that lazily created process machinery is not counted as a leak.
    Recorder().run();
    const int children = velmora::test::childProcessCount();
    const int descriptors = velmora::test::openDescriptorCount();
    for (int i = 0; i < 2000; ++i) {
        Recorder rec;
        rec.run();
        ASSERT_EQ(rec.all(), "ok") << "run " << i;
    }
    EXPECT_EQ(velmora::test::childProcessCount(), children);
    EXPECT_EQ(velmora::test::openDescriptorCount(), descriptors);
}

TEST(RunClient, ChannelThatCannotBeCreatedGivesThePipeCode)
{
    FakeEncoder fake("out never\n");
    // With no descriptor left, creating the child's channel is the first thing that fails.
    Recorder rec;
    bool result = true;
    // The run is made while withNoFreeDescriptor holds every descriptor, so it fails before any
    // hook is called.
    velmora::test::withNoFreeDescriptor([&] { result = rec.run(); });
    EXPECT_FALSE(result);
    EXPECT_EQ(rec.code, "c1");
    EXPECT_TRUE(rec.events.empty());
}

TEST(RunClient, TheEncoderDoesNotOutliveAProgramKilledInMidRun)
{
    FakeEncoder fake("hang\n");
    const std::string pidfile = fake.file("encoder.pid");
    fake.setScript("pidfile " + pidfile + "\nhang\n");
    QProcess holder;
    holder.start(VELMORA_HOLD_CLIENT, {});
    ASSERT_TRUE(holder.waitForStarted());
    pid_t encoder = 0;
    // Up to 1000 polls of 10 ms wait for the encoder started under the holder to write its pid.
    for (int i = 0; i < 1000 && encoder == 0; ++i) {
        QTest::qWait(10);
        std::ifstream(pidfile) >> encoder;
    }
    ASSERT_NE(encoder, 0) << "the encoder never started";
    // Signal 0 only checks that the encoder exists, so the later check starts from a live process.
    ASSERT_EQ(::kill(encoder, 0), 0);

    holder.kill(); // SIGKILL: no clean-up code of the holder runs
    holder.waitForFinished();

    // The orphaned encoder is killed by the kernel and reaped by whoever adopted it.
    EXPECT_TRUE(endsSoon(encoder));
}

TEST(RunClient, WhatAWrapperLeftInTheBackgroundEndsWithItsNormalEnd)
{
    FakeEncoder fake("");
    const std::string pidfile = fake.file("background.pid");
    // A wrapper that starts a long child in the background and ends at once, with status 0. (The
    // encoder's place holds a link to the fake: replaced, not written through.)
    std::filesystem::remove(fake.clientPath());
    std::ofstream(fake.clientPath())
        << "#!/bin/sh\nsleep 300 &\necho $! > '" << pidfile << "'\necho done\nexit 0\n";
    // owner_all makes the new script executable; it starts sleep in the background, records its
    // pid, prints done and exits 0 at once.
    std::filesystem::permissions(fake.clientPath(), std::filesystem::perms::owner_all);
    Recorder rec;
    ASSERT_TRUE(rec.run());
    EXPECT_EQ(rec.all(), "done\n");
    pid_t background = 0;
    std::ifstream(pidfile) >> background;
    ASSERT_GT(background, 0);
    const bool gone = endsSoon(background);
    EXPECT_TRUE(gone) << "the wrapper's background child outlived the run";
    // The background child is killed here only if it survived, so a failing test leaves no process
    // behind.
    if (!gone)
        ::kill(background, SIGKILL);
}
