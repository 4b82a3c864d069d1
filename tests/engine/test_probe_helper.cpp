/*
 * Tests the probe helper that describes audio files in place of the encoder, and the parts it
 * rests on. These parts are the probe protocol's header and hello records, reading the encoder's
 * banner, the check of whether the helper may stand in, the pool of helpers and helpers that fail.
 * Several suites run the real helper and the system ffmpeg side by side and compare their text
 * after process addresses are masked. The HelperLife suite and the probe test share the
 * process-wide ProbeHelperPool and banner record, so they call closeIdle before and after each
 * case to start from an empty pool.
 */
#include "batch/getfileinfo.h"
#include "encoder/clientpath.h"
#include "encoder/encoder_banner.h"
#include "encoder/probe_helper.h"
#include "encoder/probe_protocol.h"
#include "rules/probe_text.h"
#include "tests/support/audio_files.h"
#include "tests/support/case_name.h"
#include "tests/support/fake_encoder.h"
#include "tests/support/media_corpus.h"
#include "tests/support/recording_report.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace velmora
{

// gtest calls this to print an EncoderLibraries value when an expectation on one fails. It writes
// the four fields in braces, separated by commas.
void PrintTo(const EncoderLibraries& libraries, std::ostream* out)
{
    *out << "{" << libraries.avutil << ", " << libraries.avcodec << ", " << libraries.avformat
         << ", " << libraries.configuration << "}";
}

namespace
{

namespace fs = std::filesystem;
using Status = HelperAnswer::Status;

// What the system's ffmpeg prints for `-i path` (standard output and error together, as the
// probe reads them), the path passed as its exact bytes and standard input leading nowhere.
std::string ffmpegDescription(const std::string& path)
{
    // Both ends are close-on-exec, so the child keeps only the copies that the file actions place
    // on its standard output and standard error.
    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input is /dev/null, so a path such as "-" reads nothing instead of waiting on the
    // test's own input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO);
    // The program and arguments are copied into writable strings because posix_spawn takes argv as
    // non-const char pointers.
    std::string program = VELMORA_FFMPEG;
    std::string option = "-i";
    std::string argument = path;
    char* argv[] = {program.data(), option.data(), argument.data(), nullptr};
    pid_t pid = 0;
    // The path goes to ffmpeg as a single argument with no shell in between, so quotes, control
    // bytes and bytes that are not UTF-8 reach it unchanged.
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // The loop reads until end of file or an error other than an interrupted call. If the spawn
    // failed, nothing is read and the result is empty.
    while (spawned == 0 && ((n = ::read(output[0], buffer, sizeof buffer)) > 0 || errno == EINTR))
        if (n > 0)
            text.append(buffer, static_cast<std::size_t>(n));
    ::close(output[0]);
    // The child is waited for only when it was started, so that it is reaped.
    if (spawned == 0)
        ::waitpid(pid, nullptr, 0);
    return text;
}

// The addresses in "[wav @ 0x55d1c3a0]" differ from process to process.
std::string withoutAddresses(const std::string& text)
{
    // For example, "[wav @ 0x55d1c3a0]" becomes "[wav @ 0x]" whatever the address was.
    static const std::regex address(R"( @ 0x[0-9a-f]+\])");
    return std::regex_replace(text, address, " @ 0x]");
}

// Every field that the probe reads from a description, in one comparable text.
std::string parsedFields(const std::string& description)
{
    Tffinfo info;
    // The return value of parseDescription and the stream fields that parseStreams fills are
    // joined into one string, so a single EXPECT_EQ shows every field that differs.
    const bool usable = parseDescription(description, info);
    parseStreams(description, info);
    return "usable=" + std::to_string(usable) + " duration=" + info.duration.text +
           " bitrate=" + info.bitrate + " abitrate=" + info.abitrate +
           " stream=" + info.audiostream + " codec=" + info.codec + " format=" + info.sampleformat +
           " rate=" + std::to_string(info.samplerate) +
           " channels=" + std::to_string(info.channels) + " cover=" + info.coverstream;
}

// A table's row by its name, when a case fails.
template <typename Row>
requires requires(const Row& row)
{
    // The constraint limits this printer to row types whose name converts to a string view, which
    // covers both the const char* and the std::string names in the tables.
    std::string_view(row.name);
}
void PrintTo(const Row& row, std::ostream* out)
{
    *out << row.name;
}

bool processExists(pid_t pid)
{
    // kill with signal 0 only checks for the process. It fails with ESRCH only once the process is
    // gone and reaped, because a zombie still counts, so a false answer also means the process was
    // waited for.
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

void writeFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete when the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// ---------------------------------------------------------------------------------------------
// The records between the program and the helper

struct HeaderCase {
    const char* name;
    std::string received;
    probe_protocol::Header::State state;
    std::string kind;
    std::size_t length;
    std::size_t size;
};

using State = probe_protocol::Header::State;

// The size is the length of the header line including its line break. For example, "described
// 12\n" is 9+1+2+1 = 13 bytes, and "hello 0\n" is 8. A length of 8388608 (2^23) is still accepted
// while 8388609 is tooLarge. Lines without a line break are incomplete until they grow past a
// length the reader accepts, and then they are malformed.
const std::vector<HeaderCase> headerCases = {
    {"described", "described 12\nInput #0, wa", State::complete, "described", 12, 13},
    {"failed with nothing after it yet", "failed 40\n", State::complete, "failed", 40, 10},
    {"hello", "hello 0\n", State::complete, "hello", 0, 8},
    {"exactly the limit", "described 8388608\n", State::complete, "described", 8388608, 18},
    {"no line break yet", "described 12", State::incomplete, "", 0, 0},
    {"nothing yet", "", State::incomplete, "", 0, 0},
    {"one past the limit", "described 8388609\n", State::tooLarge, "", 0, 0},
    {"a length past any integer", "failed 99999999999999999999999\n", State::tooLarge, "", 0, 0},
    {"unknown kind", "answer 3\nabc", State::malformed, "", 0, 0},
    {"no length", "described\n", State::malformed, "", 0, 0},
    {"empty length", "described \n", State::malformed, "", 0, 0},
    {"negative length", "described -3\n", State::malformed, "", 0, 0},
    {"text in the length", "described 3x\n", State::malformed, "", 0, 0},
    {"two blanks", "described  3\n", State::malformed, "", 0, 0},
    {"stray text without a line break", std::string(40, 'x'), State::malformed, "", 0, 0},
    {"a description where the header should be", "Input #0, wav, from 'a.wav':\n", State::malformed,
     "", 0, 0},
};

class RecordHeader : public testing::TestWithParam<HeaderCase>
{
};

TEST_P(RecordHeader, IsReadAsItSays)
{
    const HeaderCase& row = GetParam();
    // readHeader looks only at the first line. Any bytes after it, such as the start of the
    // description in the first row, do not change the result.
    const probe_protocol::Header header = probe_protocol::readHeader(row.received);
    EXPECT_EQ(header.state, row.state);
    // Kind, length and size are compared only for complete headers, since the other states carry
    // no values the test relies on.
    if (row.state == State::complete) {
        EXPECT_EQ(header.kind, row.kind);
        EXPECT_EQ(header.length, row.length);
        EXPECT_EQ(header.size, row.size);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordHeader, testing::ValuesIn(headerCases),
                         test::caseName<HeaderCase>);

TEST(RecordHeader, WrittenAsRead)
{
    // Each kind is written by header() and read back with "rest" appended. The size must equal the
    // written line's length, so a header and its body can be split at that point.
    for (const std::string_view kind :
         {probe_protocol::helloKind, probe_protocol::describedKind, probe_protocol::failedKind}) {
        const std::string line = probe_protocol::header(kind, 1234);
        const probe_protocol::Header header = probe_protocol::readHeader(line + "rest");
        EXPECT_EQ(header.state, State::complete) << line;
        EXPECT_EQ(header.kind, kind);
        EXPECT_EQ(header.length, 1234u);
        EXPECT_EQ(header.size, line.size());
    }
}

// These values are test data for the hello records and the scripted helpers that claim these
// libraries.
const EncoderLibraries sampleLibraries{"57. 28.100", "59. 37.100", "59. 27.100",
                                       "--prefix=/usr --enable-gpl"};

struct HelloCase {
    const char* name;
    std::string text;
    std::optional<EncoderLibraries> libraries; // nothing when it is no hello
};

// Only the exact layout helloText writes is accepted: libavutil, libavcodec, libavformat and
// configuration, in that order, each ending in a line break and nothing after. An empty
// configuration value is still valid.
const std::vector<HelloCase> helloCases = {
    {"as written", probe_protocol::helloText(sampleLibraries), sampleLibraries},
    {"empty configuration",
     "libavutil 57. 28.100\nlibavcodec 59. 37.100\nlibavformat 59. 27.100\nconfiguration \n",
     EncoderLibraries{"57. 28.100", "59. 37.100", "59. 27.100", ""}},
    {"libraries in another order",
     "libavcodec 59. 37.100\nlibavutil 57. 28.100\nlibavformat 59. 27.100\nconfiguration x\n",
     std::nullopt},
    {"a library missing", "libavutil 57. 28.100\nlibavformat 59. 27.100\nconfiguration x\n",
     std::nullopt},
    {"a version missing",
     "libavutil \nlibavcodec 59. 37.100\nlibavformat 59. 27.100\nconfiguration x\n", std::nullopt},
    {"no line break at the end",
     "libavutil 57. 28.100\nlibavcodec 59. 37.100\nlibavformat 59. 27.100\nconfiguration x",
     std::nullopt},
    {"more after it",
     "libavutil 57. 28.100\nlibavcodec 59. 37.100\nlibavformat 59. 27.100\nconfiguration x\nmore\n",
     std::nullopt},
    {"empty", "", std::nullopt},
};

class HelperHello : public testing::TestWithParam<HelloCase>
{
};

TEST_P(HelperHello, NamesItsLibraries)
{
    // EncoderLibraries compares field by field inside the optional, and nullopt means readHello
    // rejected the text.
    EXPECT_EQ(probe_protocol::readHello(GetParam().text), GetParam().libraries);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperHello, testing::ValuesIn(helloCases),
                         test::caseName<HelloCase>);

// ---------------------------------------------------------------------------------------------
// The encoder's banner

const std::string sampleBanner =
    "ffmpeg version 5.1.9-0+deb12u1 Copyright (c) 2000-2026 the FFmpeg developers\n"
    "  built with gcc 12 (Debian 12.2.0-14+deb12u1)\n"
    "  configuration: --prefix=/usr --enable-gpl\n"
    "  libavutil      57. 28.100 / 57. 28.100\n"
    "  libavcodec     59. 37.100 / 59. 37.100\n"
    "  libavformat    59. 27.100 / 59. 27.100\n"
    "  libavdevice    59.  7.100 / 59.  7.100\n";

struct BannerCase {
    const char* name;
    std::string description;
    std::string banner;
};

// A banner counts only when something other than an indented banner line follows it. Text that
// ends within the banner, or inside or after a following indent, could still be cut short, so
// bannerOf returns an empty string for it. Text that does not start with the banner returns empty
// too.
const std::vector<BannerCase> bannerCases = {
    {"before the description", sampleBanner + "Input #0, wav, from 'a.wav':\n  Duration: 0\n",
     sampleBanner},
    {"before an error line", sampleBanner + "a.wav: No such file or directory\n", sampleBanner},
    {"before an empty line", sampleBanner + "\n", sampleBanner},
    {"nothing after it: perhaps cut short", sampleBanner, ""},
    {"cut inside a line", sampleBanner + "  libpostproc    56.  6.1", ""},
    {"cut inside the next line's indent", sampleBanner + " ", ""},
    {"cut after the next line's indent", sampleBanner + "  ", ""},
    {"no banner", "Input #0, wav, from 'a.wav':\n", ""},
    {"not at the start", "x\n" + sampleBanner + "Input #0\n", ""},
    {"empty", "", ""},
};

class EncoderBanner : public testing::TestWithParam<BannerCase>
{
};

TEST_P(EncoderBanner, IsTheLeadingLines)
{
    EXPECT_EQ(bannerOf(GetParam().description), GetParam().banner);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderBanner, testing::ValuesIn(bannerCases),
                         test::caseName<BannerCase>);

TEST(EncoderBanner, NamesTheLibrariesThatRun)
{
    // The version before " / " is the one ffmpeg was built against; the one after runs.
    std::string banner = sampleBanner;
    // The count 23 is the length of "57. 28.100 / 57. 28.100" (10 + 3 + 10). Only the running
    // version after the slash is changed, to show that bannerLibraries takes that one.
    banner.replace(banner.find("57. 28.100 / 57. 28.100"), 23, "57. 28.100 / 57. 28.101");
    const EncoderLibraries libraries = bannerLibraries(banner);
    EXPECT_EQ(libraries.avutil, "57. 28.101");
    EXPECT_EQ(libraries.avcodec, "59. 37.100");
    EXPECT_EQ(libraries.avformat, "59. 27.100");
    EXPECT_EQ(libraries.configuration, "--prefix=/usr --enable-gpl");
    // An empty banner yields default-constructed libraries.
    EXPECT_EQ(bannerLibraries(""), EncoderLibraries{});
}

TEST(EncoderBanner, IsKeptPerEncoderLocation)
{
    // Locations of its own, since the record lasts as long as the process.
    const QTemporaryDir windows;
    // The paths are only keys in the record and are never created. A fresh temporary folder keeps
    // them apart from keys that other tests in the process leave behind.
    const std::string here = windows.filePath("a/servicemirk927/client.exe").toStdString();
    const std::string there = windows.filePath("b/servicemirk927/client.exe").toStdString();
    EXPECT_EQ(encoderBanner(here), "");
    // The recorded banner is only the leading banner lines, not the description after them.
    recordEncoderBanner(here, sampleBanner + "Input #0\n");
    EXPECT_EQ(encoderBanner(here), sampleBanner);
    EXPECT_EQ(encoderBanner(there), "");
    // A description without a banner leaves the record as it was; one with a banner replaces it.
    recordEncoderBanner(here, "a.wav: No such file or directory\n");
    // A description without a banner leaves the stored banner unchanged.
    EXPECT_EQ(encoderBanner(here), sampleBanner);
    const std::string other = "ffmpeg version 6\n  configuration: x\n";
    recordEncoderBanner(here, other + "Input #0\n");
    // A later banner for the same location replaces the earlier one.
    EXPECT_EQ(encoderBanner(here), other);
}

// ---------------------------------------------------------------------------------------------
// The real helper against the real ffmpeg

struct DescriptionCase {
    std::string name;
    std::string file;  // in the folder, unless relative below
    bool relative;     // the path as given, from the current directory
    Status status;     // the helper's kind of answer
    std::string shows; // what ffmpeg's own text holds, so that the case is what it says
};

// Every file in the generated corpus must be described and must show "Input #0". The odd files
// below cover cases where ffmpeg either fails or still describes broken input.
std::vector<DescriptionCase> descriptionCases()
{
    std::vector<DescriptionCase> cases;
    for (const test::CorpusFile& corpus : test::corpusFiles())
        cases.push_back({corpus.name, corpus.name, false, Status::described, "Input #0"});
    // In the control-character case, the expected text holds that ffmpeg prints the two control
    // bytes as question marks and keeps the tab. "-" and "nosuch:thing.wav" are passed relative,
    // exactly as written, so ffmpeg reads them as standard input and as a protocol name.
    const std::vector<DescriptionCase> odd = {
        {"missing file", "missing.mp3", false, Status::failed, ": No such file or directory"},
        {"empty file", "empty.wav", false, Status::failed, "Invalid data found"},
        {"text named mp3", "text.mp3", false, Status::failed, "misdetection possible"},
        {"truncated m4a", "truncated.m4a", false, Status::failed, "moov atom not found"},
        {"truncated mp3", "truncated.mp3", false, Status::described, "Duration: "},
        {"truncated flac", "truncated.flac", false, Status::failed, "truncated.flac: "},
        {"damaged ogg", "damaged.ogg", false, Status::described, "Last message repeated"},
        {"quotes and bytes that are not UTF-8", "it's \"quoted\" \xc3\xbc \xff\xfe name.wav", false,
         Status::described, "Guessed Channel Layout"},
        {"control characters", "ctl\x01\x1b\t.wav", false, Status::described, "ctl??\t.wav"},
        {"a folder", "folder.wav", false, Status::failed, "folder.wav: "},
        {"standard input", "-", true, Status::failed, "pipe:: "},
        {"unknown protocol", "nosuch:thing.wav", true, Status::failed, "Did you mean file:"},
    };
    cases.insert(cases.end(), odd.begin(), odd.end());
    return cases;
}

// The real helper against the real ffmpeg, on the generated corpus and on files that go wrong.
class HelperDescribes : public testing::TestWithParam<DescriptionCase>
{
protected:
    // The corpus and the odd files are built once for the whole table. A failed ASSERT here aborts
    // the suite's setup.
    static void SetUpTestSuite()
    {
        folder_ = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(folder_->isValid());
        ASSERT_TRUE(test::makeCorpus(folder()));
        // The originals are read before anything is written, since the truncated files are cut
        // from them.
        const std::string cover = test::readFile(file("cover.m4a"));
        const std::string noise = test::readFile(file("noise.mp3"));
        const std::string flac = test::readFile(file("surround.flac"));
        writeFile(file("empty.wav"), "");
        writeFile(file("text.mp3"), "This is a note, not a song.\n");
        // The index of an M4A comes after its audio; an MP3 says how long it is at its start.
        writeFile(file("truncated.m4a"), cover.substr(0, cover.size() / 2));
        writeFile(file("truncated.mp3"), noise.substr(0, noise.size() / 3));
        // The FLAC file keeps only its first 2000 bytes, and the table expects ffmpeg to fail on
        // it.
        writeFile(file("truncated.flac"), flac.substr(0, 2000));
        // Copies of valid WAV files under odd names, so that only the names differ from cases that
        // work.
        fs::copy_file(file("mono8k.wav"), file("it's \"quoted\" \xc3\xbc \xff\xfe name.wav"));
        fs::copy_file(file("float.wav"), file("ctl\x01\x1b\t.wav"));
        // A directory named like an audio file, so that opening it as a file fails.
        fs::create_directory(file("folder.wav"));

        // An Ogg file whose third page fails its checksum: the demuxer says so once for every
        // page it tries, which ffmpeg's log collapses.
        ASSERT_TRUE(test::ffmpeg({"-y", "-f", "lavfi", "-i", "sine=d=3", "-c:a", "libvorbis",
                                  QString::fromStdString(file("damaged.ogg"))}));
        // The loop leaves page at the offset of the third "OggS". The first search starts at 0,
        // and each later one starts 4 bytes past the previous match so that it does not find the
        // same one again.
        std::string ogg = test::readFile(file("damaged.ogg"));
        std::size_t page = 0;
        for (int i = 0; i < 3 && page != std::string::npos; ++i)
            page = ogg.find("OggS", i == 0 ? 0 : page + 4);
        ASSERT_NE(page, std::string::npos);
        // Inverting one byte 40 bytes into the third page changes its contents without fixing the
        // checksum, so the page no longer matches it.
        ogg[page + 40] = static_cast<char>(~ogg[page + 40]);
        writeFile(file("damaged.ogg"), ogg);

        // One helper for the whole table, so that each file is described after others, as in a
        // batch: nothing of one file's description may reach the next.
        helper_ = ProbeHelper::start(probeHelperPath());
        ASSERT_TRUE(helper_);
    }
    static void TearDownTestSuite()
    {
        // The helper is ended before its folder is removed.
        helper_.reset();
        folder_.reset();
    }

    static std::string folder() { return folder_->path().toStdString(); }
    static std::string file(const std::string& name) { return folder() + "/" + name; }

    // The folder and the helper are static so that SetUpTestSuite and every parameterised test
    // share them.
    static inline std::unique_ptr<QTemporaryDir> folder_;
    static inline std::unique_ptr<ProbeHelper> helper_;
};

TEST_P(HelperDescribes, AsFfmpegPrintsIt)
{
    const DescriptionCase& row = GetParam();
    ASSERT_TRUE(helper_);
    // Relative rows pass the name unchanged, such as "-". The others are joined onto the temporary
    // folder.
    const std::string path = row.relative ? row.file : file(row.file);
    const std::string ffmpeg = ffmpegDescription(path);
    // This guards the table: if ffmpeg's own text lacks the expected marker, the case is not
    // testing what its name says.
    ASSERT_NE(ffmpeg.find(row.shows), std::string::npos) << ffmpeg;
    const std::string banner = bannerOf(ffmpeg);
    // The helper's answer has no banner, so the banner comes from ffmpeg's own run of the same
    // path and is put in front of it.
    ASSERT_FALSE(banner.empty()) << ffmpeg;

    const HelperAnswer answer = helper_->describe(path);
    EXPECT_EQ(answer.status, row.status) << answer.text;
    // Prefixing the banner is meant to make the helper's text equal to what ffmpeg prints for the
    // same path.
    const std::string composed = composeDescription(banner, answer.text);
    EXPECT_EQ(withoutAddresses(composed), withoutAddresses(ffmpeg));
    // Besides equal text, the parsed fields must match, so a difference that the parser ignores
    // shows up in the first check and one it reads shows up here.
    EXPECT_EQ(parsedFields(composed), parsedFields(ffmpeg));
}

// The probe itself, through the helper and through the encoder: the same fields, result, reason,
// encoder's line and description. The encoder alone is a copy of the system's ffmpeg elsewhere,
// which the helper may not stand in for.
TEST_P(HelperDescribes, GivesTheProbeWhatTheEncoderGives)
{
    const DescriptionCase& row = GetParam();
    const std::string path = row.relative ? row.file : file(row.file);
    // One record per run, holding everything getfileinfo returns, so the two runs compare member
    // by member.
    struct Probe {
        bool result = false;
        std::string reason, detail, description;
        Tffinfo info;
    };
    // The lambda captures the path by reference and probes it through getfileinfo, the same entry
    // point for both runs.
    const auto probe = [&path] {
        Probe p;
        test::RecordedDescription description;
        p.result = getfileinfo(p.reason, path, p.info, description, {}, &p.detail);
        p.description = withoutAddresses(description.text);
        return p;
    };

    // WINDIR is saved so it can be restored right after the encoder run. Otherwise later probes in
    // this process would see the temporary folder.
    const QByteArray windir = qgetenv("WINDIR");
    QTemporaryDir copy;
    QDir().mkpath(copy.filePath("servicemirk927"));
    // The copy is a real file, not a link, placed under servicemirk927/client.exe in the folder
    // that WINDIR is pointed at.
    fs::copy_file(VELMORA_FFMPEG, copy.filePath("servicemirk927/client.exe").toStdString());
    qputenv("WINDIR", copy.path().toLocal8Bit());
    const Probe byEncoder = probe();
    qputenv("WINDIR", windir);

    // The banner of this encoder location is known once it has described a file.
    if (encoderBanner(clientpath()).empty()) {
        test::RecordedDescription description;
        Tffinfo info;
        std::string reason;
        getfileinfo(reason, file(test::corpusFiles().front().name), info, description);
    }
    // Without a recorded banner the helper cannot stand in, and the comparison below would be
    // encoder against encoder.
    ASSERT_FALSE(encoderBanner(clientpath()).empty());
    // Emptying the pool first means the idle count afterwards counts only a helper that this probe
    // used and returned.
    ProbeHelperPool::instance().closeIdle();
    const Probe byHelper = probe();
    // An idle count of 1 shows that the probe went through a helper and gave it back.
    EXPECT_EQ(ProbeHelperPool::instance().idleCount(), 1u) << "the helper did not describe it";

    EXPECT_EQ(byHelper.result, byEncoder.result);
    EXPECT_EQ(byHelper.reason, byEncoder.reason);
    EXPECT_EQ(byHelper.detail, byEncoder.detail);
    EXPECT_EQ(byHelper.description, byEncoder.description);
    // Only the Tffinfo fields that parsedFields also reads are compared, as a tuple, so a mismatch
    // prints both sets.
    const auto fields = [](const Tffinfo& i) {
        return std::tuple(i.duration.text, i.bitrate, i.abitrate, i.audiostream, i.codec,
                          i.sampleformat, i.samplerate, i.channels, i.coverstream);
    };
    EXPECT_EQ(fields(byHelper.info), fields(byEncoder.info));
    // The helper is closed so that the next row starts with an empty pool.
    ProbeHelperPool::instance().closeIdle();
}

INSTANTIATE_TEST_SUITE_P(Files, HelperDescribes, testing::ValuesIn(descriptionCases()),
                         test::caseName<DescriptionCase>);

// ---------------------------------------------------------------------------------------------
// Whether the helper may stand in for the encoder

struct UseCase {
    // The name identifies the row in the test name and when it is printed.
    const char* name;
    // Changes the real facts: the encoder's resolved location and the system ffmpeg's, the
    // encoder's banner, the helper's hello.
    std::function<void(std::string&, std::string&, std::string&, EncoderLibraries&)> change;
    bool usable;
};

void replaceIn(std::string& text, const std::string& from, const std::string& to)
{
    // This helper is void because gtest's ASSERT macros return from the enclosing function. A
    // failed find stops only the change, not the test.
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The part of a banner line after its name: "57. 28.100 / 57. 28.100".
std::string versionsOf(const std::string& banner, const std::string& library)
{
    // The search includes the two-space indent and a trailing space, so "libavutil" cannot match
    // inside another word.
    const std::size_t line = banner.find("  " + library + " ");
    // The scan starts right after the indent and name, then skips the padding. For "  libavcodec
    // 59. 37.100 / 59. 37.100" this gives "59. 37.100 / 59. 37.100".
    const std::size_t start = banner.find_first_not_of(' ', line + library.size() + 2);
    // The substring runs to the end of the line, without the line break.
    return banner.substr(start, banner.find('\n', start) - start);
}

// Each row starts from real facts that allow the helper, and changes one of them. Changes to the
// running versions, the configuration or the encoder's identity make it unusable. A changed
// built-against version does not.
const std::vector<UseCase> useCases = {
    {"the system ffmpeg and the same libraries", [](auto&, auto&, auto&, auto&) {}, true},
    {"another encoder",
     [](std::string& encoder, auto&, auto&, auto&) { encoder = VELMORA_FAKE_CLIENT; }, false},
    {"no encoder at all",
     [](std::string& encoder, std::string& system, auto&, auto&) { encoder = system = ""; }, false},
    {"no banner known", [](auto&, auto&, std::string& banner, auto&) { banner.clear(); }, false},
    {"another configuration in the banner",
     [](auto&, auto&, std::string& banner, auto&) {
         replaceIn(banner, "  configuration: ", "  configuration: --disable-everything ");
     },
     false},
    {"the helper built otherwise",
     [](auto&, auto&, auto&, EncoderLibraries& helper) { helper.configuration += " --enable-x"; },
     false},
    {"the helper runs another libavformat",
     [](auto&, auto&, auto&, EncoderLibraries& helper) { helper.avformat = "59. 27.101"; }, false},
    {"the encoder runs another libavcodec",
     [](auto&, auto&, std::string& banner, auto&) {
         const std::string versions = versionsOf(banner, "libavcodec");
         // The built-against part before " / " is kept and only the running libavcodec is changed,
         // to "60.  0.100".
         replaceIn(banner, versions, versions.substr(0, versions.find(" / ")) + " / 60.  0.100");
     },
     false},
    {"the encoder was built against other headers, runs the same",
     [](auto&, auto&, std::string& banner, auto&) {
         const std::string versions = versionsOf(banner, "libavutil");
         // The part from " / " onward is kept and only the built-against libavutil becomes "56.
         // 0.100", which the table expects to remain usable.
         replaceIn(banner, versions, "56.  0.100" + versions.substr(versions.find(" / ")));
     },
     true},
    {"a banner without libavutil",
     [](auto&, auto&, std::string& banner, auto&) {
         const std::size_t line = banner.find("  libavutil ");
         // The whole libavutil line is erased, including its line break.
         banner.erase(line, banner.find('\n', line) + 1 - line);
     },
     false},
};

class HelperUsable : public testing::TestWithParam<UseCase>
{
};

TEST_P(HelperUsable, OnlyForTheEncoderWhoseLibrariesItRuns)
{
    // The real helper is started so that its hello gives the libraries it actually runs.
    std::unique_ptr<ProbeHelper> helper = ProbeHelper::start(probeHelperPath());
    ASSERT_TRUE(helper);
    // Both paths are canonical, so the unchanged row compares two resolved locations of the same
    // file.
    std::string encoder = fs::canonical(VELMORA_FFMPEG).string();
    std::string system = fs::canonical(systemEncoderPath()).string();
    // ffmpeg prints its banner even for a file that does not exist, so a missing path is enough to
    // obtain it.
    std::string banner = bannerOf(ffmpegDescription("/nonexistent/x.wav"));
    EncoderLibraries libraries = helper->libraries();
    // The row's change edits these local copies only. Nothing outside this test is altered.
    GetParam().change(encoder, system, banner, libraries);
    // The banner is printed on failure, since most rows edit it.
    EXPECT_EQ(probeHelperUsable(encoder, system, banner, libraries), GetParam().usable) << banner;
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperUsable, testing::ValuesIn(useCases), test::caseName<UseCase>);

// Where the encoder's text depends on more than the file, the encoder answers.
TEST(HelperUsable, NotWhereTheEnvironmentOrADeviceChangesTheEncodersAnswer)
{
    // The table expects plain variables and a null environment to be usable. Forcing colour,
    // forcing 256 colours or asking for a report makes the helper unusable. A path is refused when
    // it starts with /dev/, but a "dev/video0" deeper in the path is not refused.
    const char* plain[] = {"HOME=/root", "TERM=xterm-256color", "LANG=C.UTF-8", nullptr};
    const char* colour[] = {"HOME=/root", "AV_LOG_FORCE_COLOR=1", nullptr};
    const char* colours[] = {"AV_LOG_FORCE_256COLOR=1", nullptr};
    const char* report[] = {"FFREPORT=file=/tmp/r.log", nullptr};
    const struct {
        const char* path;
        const char* const* environment;
        bool usable;
    } cases[] = {
        {"/music/a.wav", plain, true},       {"/music/a.wav", nullptr, true},
        {"/music/a.wav", colour, false},     {"/music/a.wav", colours, false},
        {"/music/a.wav", report, false},     {"/dev/video0", plain, false},
        {"/dev/videos/a.wav", plain, false}, {"/music/dev/video0.wav", plain, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(helperAnswersAsEncoder(c.path, c.environment), c.usable) << c.path;

    // And in use: with colours forced, the description is the encoder's.
    ::setenv("AV_LOG_FORCE_COLOR", "1", 1);
    // The variable is set in this process's environment and removed just after, so that only this
    // one description sees it.
    const HelperDescription forced = describeWithHelper(VELMORA_FFMPEG, "/nonexistent/x.wav");
    ::unsetenv("AV_LOG_FORCE_COLOR");
    // Unusable here means the caller leaves the description to the encoder.
    EXPECT_EQ(forced.status, HelperDescription::Status::unusable);
}

// ---------------------------------------------------------------------------------------------
// Helpers that die, hang or misbehave

class HelperLife : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each test gets its own folder, holding the FIFO and a one-second 440 Hz tone.
        ASSERT_TRUE(dir.isValid());
        // Mode 0600 is enough, since only this process opens the FIFO. Nothing ever writes to it.
        ASSERT_EQ(::mkfifo(fifo().c_str(), 0600), 0);
        ASSERT_TRUE(test::makeAudio(wav(), "sine=frequency=440", 1.0));
        // The pool is emptied so that idle counts in each test start at zero, since the pool is
        // shared by the whole process.
        ProbeHelperPool::instance().closeIdle();
    }
    void TearDown() override { ProbeHelperPool::instance().closeIdle(); }

    // A FIFO that nobody writes: opening it waits for ever, so a helper asked for it hangs.
    std::string fifo() const { return dir.filePath("hangs.wav").toStdString(); }
    std::string wav() const { return dir.filePath("tone.wav").toStdString(); }

    // The folder is created with the fixture and removed with it, together with the FIFO and the
    // tone.
    QTemporaryDir dir;
};

// Through the process-wide record and pool, as the probe asks it.
TEST_F(HelperLife, DescribedWithHelperOnlyForTheSystemEncoder)
{
    // Links under servicemirk927/client.exe, one to the system ffmpeg and one to the fake client,
    // serve as two encoder locations.
    QTemporaryDir windows;
    const std::string real = windows.filePath("real/servicemirk927/client.exe").toStdString();
    const std::string fake = windows.filePath("fake/servicemirk927/client.exe").toStdString();
    fs::create_directories(fs::path(real).parent_path());
    fs::create_directories(fs::path(fake).parent_path());
    fs::create_symlink(VELMORA_FFMPEG, real);
    fs::create_symlink(VELMORA_FAKE_CLIENT, fake);

    const std::string path = wav();
    const std::string missing = dir.filePath("missing.wav").toStdString();
    const std::string ffmpeg = ffmpegDescription(path);
    // Nothing to begin the description with until the encoder has printed its banner once.
    EXPECT_EQ(describeWithHelper(real, path).status, HelperDescription::Status::unusable);

    // The same real banner is recorded for both locations, so only what each link resolves to
    // tells them apart.
    recordEncoderBanner(real, ffmpeg);
    recordEncoderBanner(fake, ffmpeg);
    const HelperDescription described = describeWithHelper(real, path);
    EXPECT_EQ(described.status, HelperDescription::Status::described);
    EXPECT_EQ(withoutAddresses(described.description), withoutAddresses(ffmpeg));
    // A missing file is answered by the helper with status failed.
    const HelperDescription none = describeWithHelper(real, missing);
    EXPECT_EQ(none.status, HelperDescription::Status::failed);
    // For the missing file the text must match ffmpeg's exactly, with no address masking.
    EXPECT_EQ(none.description, ffmpegDescription(missing));
    // Another program in the encoder's place prints what it likes, whatever it printed before.
    EXPECT_EQ(describeWithHelper(fake, path).status, HelperDescription::Status::unusable);

    // The encoder now runs other libraries (upgraded, say): the helper does not stand in, and
    // goes rather than wait idle for a banner it cannot match.
    ProbeHelperPool& pool = ProbeHelperPool::instance();
    // The one helper used above went back to the pool.
    EXPECT_EQ(pool.idleCount(), 1u);
    std::string upgraded = ffmpeg;
    const std::size_t line = upgraded.find("  libavformat ");
    ASSERT_NE(line, std::string::npos);
    // A 0 is added to the end of the libavformat line, which changes the running version to one
    // the helper does not report.
    upgraded.insert(upgraded.find('\n', line), "0");
    recordEncoderBanner(real, upgraded);
    EXPECT_EQ(describeWithHelper(real, path).status, HelperDescription::Status::unusable);
    // The idle helper was closed rather than kept, since its libraries no longer match.
    EXPECT_EQ(pool.idleCount(), 0u);
    recordEncoderBanner(real, ffmpeg);
    EXPECT_EQ(describeWithHelper(real, path).status, HelperDescription::Status::described);
}

TEST_F(HelperLife, KilledInMidRequestGivesWayToAFreshOne)
{
    ProbeHelperPool& pool = ProbeHelperPool::instance();
    // acquire starts a helper when none is idle, since the pool was emptied in SetUp.
    std::unique_ptr<ProbeHelper> helper = pool.acquire();
    ASSERT_TRUE(helper);
    const pid_t first = helper->pid();
    bool killed = false;
    // Opening the FIFO blocks the helper. The callback is asked while the helper waits, sends
    // SIGKILL on the first call and never asks to stop, so the answer can come only from the
    // death.
    const HelperAnswer answer = helper->describe(fifo(), [&] {
        if (!killed)
            killed = ::kill(first, SIGKILL) == 0;
        return false;
    });
    EXPECT_TRUE(killed);
    // A helper killed in mid-request yields died and ends up ended and reaped.
    EXPECT_EQ(answer.status, Status::died);
    EXPECT_TRUE(helper->ended());
    EXPECT_FALSE(processExists(first)); // reaped
    // Releasing an ended helper discards it instead of keeping it idle.
    pool.release(std::move(helper));
    EXPECT_EQ(pool.idleCount(), 0u);

    // The next acquire starts a new process, with a new pid, that works.
    std::unique_ptr<ProbeHelper> fresh = pool.acquire();
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh->pid(), first);
    EXPECT_EQ(fresh->describe(wav()).status, Status::described);
    pool.release(std::move(fresh));
    EXPECT_EQ(pool.idleCount(), 1u);
}

TEST_F(HelperLife, StopEndsAHelperThatHangs)
{
    // Started directly, outside the pool, so the fixture's closeIdle does not touch it.
    std::unique_ptr<ProbeHelper> helper = ProbeHelper::start(probeHelperPath());
    ASSERT_TRUE(helper);
    const pid_t pid = helper->pid();
    // Cancel comes as an event while the wait sleeps in the event loop.
    bool cancelled = false;
    int asked = 0;
    // The timer fires only while describe runs the event loop during its wait. That is how
    // cancelled becomes true while the helper hangs on the FIFO.
    QTimer::singleShot(100, [&] { cancelled = true; });
    const HelperAnswer answer = helper->describe(fifo(), [&] {
        ++asked;
        return cancelled;
    });
    EXPECT_EQ(answer.status, Status::stopped);
    EXPECT_GE(asked, 2); // asked before and again after the wait
    EXPECT_TRUE(helper->ended());
    EXPECT_FALSE(processExists(pid));
    // Once stopped, the helper is ended, and later requests return died without starting anything.
    EXPECT_EQ(helper->describe(wav()).status, Status::died); // an ended helper answers nothing
}

TEST_F(HelperLife, PoolStartsOnlyForCallersThatFindNoneIdle)
{
    ProbeHelperPool& pool = ProbeHelperPool::instance();
    // With none idle, each acquire starts its own helper, so the two pids differ.
    std::unique_ptr<ProbeHelper> a = pool.acquire();
    std::unique_ptr<ProbeHelper> b = pool.acquire();
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->pid(), b->pid());
    const pid_t pids[] = {a->pid(), b->pid()};
    pool.release(std::move(a));
    pool.release(std::move(b));
    EXPECT_EQ(pool.idleCount(), 2u);

    // The pool hands back one of the two idle helpers instead of starting a third.
    std::unique_ptr<ProbeHelper> again = pool.acquire();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->pid() == pids[0] || again->pid() == pids[1]);
    EXPECT_EQ(pool.idleCount(), 1u);
    EXPECT_EQ(again->describe(wav()).status, Status::described);
    pool.release(std::move(again));

    // closeIdle ends and reaps every idle helper, which processExists confirms by returning false.
    pool.closeIdle();
    EXPECT_EQ(pool.idleCount(), 0u);
    EXPECT_FALSE(processExists(pids[0]));
    EXPECT_FALSE(processExists(pids[1]));
}

TEST_F(HelperLife, PoolServesThreadsAtOnceWithNoMoreHelpersThanThreads)
{
    ProbeHelperPool& pool = ProbeHelperPool::instance();
    // Three threads each acquire, describe and release four times. Every description must succeed.
    constexpr int threads = 3;
    constexpr int rounds = 4;
    std::vector<int> described(threads, 0);
    std::vector<std::unique_ptr<QThread>> workers;
    for (int t = 0; t < threads; ++t) {
        // Each worker writes only described[t], so the counts need no lock. QThread::wait below
        // orders the writes before the check.
        workers.emplace_back(QThread::create([&, t] {
            for (int round = 0; round < rounds; ++round) {
                std::unique_ptr<ProbeHelper> helper = pool.acquire();
                if (helper && helper->describe(wav()).status == Status::described)
                    ++described[t];
                pool.release(std::move(helper));
            }
        }));
        workers.back()->start();
    }
    for (const auto& worker : workers)
        ASSERT_TRUE(worker->wait());
    EXPECT_EQ(described, std::vector<int>(threads, rounds));
    // Idle helpers are between one and the number of threads, since a helper is started only when
    // a caller finds none idle.
    EXPECT_GE(pool.idleCount(), 1u);
    EXPECT_LE(pool.idleCount(), static_cast<std::size_t>(threads));
}

TEST_F(HelperLife, RunsInAGroupOfItsOwnAndTakesSignals)
{
    std::unique_ptr<ProbeHelper> helper = ProbeHelper::start(probeHelperPath());
    ASSERT_TRUE(helper);
    const pid_t pid = helper->pid();
    // A process group id equal to its own pid means it leads a group of its own.
    EXPECT_EQ(::getpgid(pid), pid);
    // Started with every signal blocked, it blocks none once running: a plain kill ends it.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // The loop reads /proc lines until the blocked-signal mask. If none is found, line is left as
    // the last line read and the check below fails.
    while (std::getline(status, line) && !line.starts_with("SigBlk:")) {
    }
    // A mask of all zero hex digits means no signal is blocked.
    EXPECT_EQ(line, "SigBlk:\t0000000000000000");
    // SIGTERM ends it, since nothing is blocked. The next describe then returns died and reaps it.
    ASSERT_EQ(::kill(pid, SIGTERM), 0);
    EXPECT_EQ(helper->describe(wav()).status, Status::died);
    EXPECT_FALSE(processExists(pid));
}

TEST_F(HelperLife, OutlivesTheThreadThatStartedIt)
{
    std::unique_ptr<ProbeHelper> helper;
    // The starting thread finishes and is destroyed before the helper is used, so nothing may tie
    // the helper to that thread.
    std::unique_ptr<QThread> starter(
        QThread::create([&] { helper = ProbeHelper::start(probeHelperPath()); }));
    starter->start();
    ASSERT_TRUE(starter->wait());
    starter.reset();
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->describe(wav()).status, Status::described);

    // And it answers on another thread again.
    HelperAnswer answer;
    // The same helper serves a third thread. wait orders the assignment to answer before the
    // checks.
    std::unique_ptr<QThread> user(QThread::create([&] { answer = helper->describe(wav()); }));
    user->start();
    ASSERT_TRUE(user->wait());
    EXPECT_EQ(answer.status, Status::described);
    EXPECT_NE(answer.text.find("Input #0, wav"), std::string::npos);
}

// The installed program names its helper relative to its executable, and its own ffmpeg.
TEST(ProbeHelperLocation, RelativeToTheExecutableOnceInstalled)
{
    const std::string built = probeHelperPath();
    const std::string system = systemEncoderPath();
    EXPECT_TRUE(fs::is_regular_file(built)) << built;
    EXPECT_EQ(system, VELMORA_FFMPEG);

    // A relative helper path is resolved against the executable's directory and cleaned. An
    // absolute encoder path is used as given.
    setBuiltInProbeHelper("../lib/velmora/velmora-probe", "/opt/ffmpeg/bin/ffmpeg");
    EXPECT_EQ(probeHelperPath(), QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                                 "/../lib/velmora/velmora-probe")
                                     .toStdString());
    EXPECT_EQ(systemEncoderPath(), "/opt/ffmpeg/bin/ffmpeg");
    // The built paths are restored, so later tests in this process still find the helper that was
    // built.
    setBuiltInProbeHelper(built, system);
    EXPECT_EQ(probeHelperPath(), built);
}

// Stand-ins for the helper, scripted to misbehave.
struct MisbehaviourCase {
    const char* name;
    std::string answer; // written once the first byte of the request has come
    bool exits;         // ends after that instead of waiting
    Status status;
    std::string text; // of an answer that counts
};

// Only a well-formed described or failed answer within the size limit counts. Anything else,
// including a second hello or bytes past the announced length, is malformed. A script that exits
// before a full answer counts as died.
const std::vector<MisbehaviourCase> misbehaviourCases = {
    {"a proper answer", "failed 3\nabc", false, Status::failed, "abc"},
    {"more than the probe keeps", "described 8388609\n", false, Status::malformed, ""},
    {"an unknown kind", "answered 3\nabc", false, Status::malformed, ""},
    {"a second hello", "hello 0\n", false, Status::malformed, ""},
    {"more than it announced", "described 3\nabcdef", false, Status::malformed, ""},
    {"garbage", "Segmentation fault\n", false, Status::malformed, ""},
    {"ends in mid-answer", "described 10\nabc", true, Status::died, ""},
    {"ends without a word", "", true, Status::died, ""},
};

// A script that says a proper hello, waits for a request and then answers as told.
std::string scriptedHelper(const QTemporaryDir& dir, const std::string& hello,
                           const std::string& answer, bool exits)
{
    // The script prints the hello and reads exactly one byte of the request with dd. It then
    // prints the answer and either exits or execs sleep, which keeps the same pid alive.
    const std::string path = dir.filePath("helper.sh").toStdString();
    // Single quotes keep every byte but the quote itself, which no case uses.
    writeFile(path, "#!/bin/sh\nprintf '%s' '" + hello + "'\ndd bs=1 count=1 >/dev/null 2>&1\n" +
                        "printf '%s' '" + answer + "'\n" +
                        (exits ? "exit 0\n" : "exec sleep 60\n"));
    // owner_all makes the script executable by this user.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::string properHello()
{
    // The hello body is prefixed by its own header, as a helper sends it.
    const std::string text = probe_protocol::helloText(sampleLibraries);
    return probe_protocol::header(probe_protocol::helloKind, text.size()) + text;
}

class HelperMisbehaves : public testing::TestWithParam<MisbehaviourCase>
{
};

TEST_P(HelperMisbehaves, IsEndedUnlessItAnswersProperly)
{
    const MisbehaviourCase& row = GetParam();
    QTemporaryDir dir;
    // The script lives in this test's folder, which is removed when the test ends.
    std::unique_ptr<ProbeHelper> helper =
        ProbeHelper::start(scriptedHelper(dir, properHello(), row.answer, row.exits));
    ASSERT_TRUE(helper);
    EXPECT_EQ(helper->libraries(), sampleLibraries);
    const pid_t pid = helper->pid();
    const HelperAnswer answer = helper->describe("/any/file.wav");
    EXPECT_EQ(answer.status, row.status);
    EXPECT_EQ(answer.text, row.text);
    // answered() decides whether a helper is kept: one whose answer counts stays alive and is not
    // ended.
    const bool counts = answer.answered();
    EXPECT_EQ(helper->ended(), !counts);
    // A helper that misbehaved is killed and reaped, so its pid is gone. A well-behaved one is
    // still sleeping.
    EXPECT_EQ(processExists(pid), counts); // an ended one is killed and reaped
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperMisbehaves, testing::ValuesIn(misbehaviourCases),
                         test::caseName<MisbehaviourCase>);

struct StartCase {
    const char* name;
    std::function<std::string(const QTemporaryDir&)> program;
};

// Each program fails start in a different way: it does not exist, it exits at once, it prints
// something other than a header, its hello body names nothing, or it sends an answer before any
// request.
const std::vector<StartCase> startCases = {
    {"no such program",
     [](const QTemporaryDir& dir) { return dir.filePath("none").toStdString(); }},
    {"ends at once", [](const QTemporaryDir&) { return std::string("/bin/true"); }},
    {"says something else",
     [](const QTemporaryDir& dir) {
         return scriptedHelper(dir, "Usage: helper FILE\n", "", false);
     }},
    {"a hello that names nothing",
     [](const QTemporaryDir& dir) { return scriptedHelper(dir, "hello 3\nabc", "", false); }},
    {"an answer before any request",
     [](const QTemporaryDir& dir) { return scriptedHelper(dir, "failed 0\n", "", false); }},
};

class HelperStart : public testing::TestWithParam<StartCase>
{
};

TEST_P(HelperStart, FailsWithoutAProperHello)
{
    QTemporaryDir dir;
    const std::string program = GetParam().program(dir);
    // The descriptor count is taken after the script is written, so only what start opens is
    // compared.
    const int descriptors = test::openDescriptorCount();
    EXPECT_FALSE(ProbeHelper::start(program));
    // No child is left over, so start must have reaped any process it launched.
    EXPECT_EQ(test::childProcessCount(), 0);
    // An equal descriptor count shows that start closed every pipe it opened when it failed.
    EXPECT_EQ(test::openDescriptorCount(), descriptors);
}

INSTANTIATE_TEST_SUITE_P(Cases, HelperStart, testing::ValuesIn(startCases),
                         test::caseName<StartCase>);

} // namespace
} // namespace velmora
