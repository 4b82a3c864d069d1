#include "encoder/probe_helper.h"

#include "encoder/janitor.h"
#include "encoder/pipe.h"
#include "encoder/probe_protocol.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>

namespace velmora
{

namespace
{

struct Locations {
    std::string helper = VELMORA_PROBE_HELPER;
    std::string systemEncoder = VELMORA_SYSTEM_ENCODER;
};

std::mutex locationsMutex;

Locations& locations()
{
    static Locations fixed;
    return fixed;
}

// A relative path (the installed program's) is taken from the directory of the executable.
std::string besideExecutable(const std::string& path)
{
    const std::filesystem::path given = path;
    if (given.is_absolute())
        return path;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return path;
    return (self.parent_path() / given).lexically_normal().string();
}

// The path with every link resolved; empty when it leads nowhere.
std::string resolved(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.string();
}

// Between fork and exec in the child: only async-signal-safe calls. A process group of its own,
// listed with the janitor before the helper can run; the channel as standard input and output.
// No death signal with its parent: that fires when the starting thread ends, and the helper
// outlives the thread that started it; it ends by the end of its input instead.
[[noreturn]] void becomeHelper(int channel, int null, char* const argv[])
{
    ::setpgid(0, 0);
    janitor::watchOwnGroupInChild(::getpid());
    ::dup2(channel, STDIN_FILENO);
    ::dup2(channel, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    // Nothing else of the program's: a descriptor that someone left without close-on-exec
    // would keep another run's pipe open for as long as the helper lives.
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    ::execv(argv[0], argv);
    janitor::releaseGroup(::getpid());
    ::_exit(127);
}

} // namespace

std::string probeHelperPath()
{
    const std::lock_guard lock(locationsMutex);
    return besideExecutable(locations().helper);
}

std::string systemEncoderPath()
{
    const std::lock_guard lock(locationsMutex);
    return locations().systemEncoder;
}

void setBuiltInProbeHelper(const std::string& helper, const std::string& systemEncoder)
{
    const std::lock_guard lock(locationsMutex);
    locations() = Locations{helper, systemEncoder};
}

bool probeHelperUsable(std::string_view encoder, std::string_view systemEncoder,
                       std::string_view banner, const EncoderLibraries& helper)
{
    if (encoder.empty() || encoder != systemEncoder)
        return false;
    const EncoderLibraries named = bannerLibraries(banner);
    return !named.avutil.empty() && !named.avcodec.empty() && !named.avformat.empty() &&
           named == helper;
}

bool helperAnswersAsEncoder(std::string_view path, const char* const* environment)
{
    // libavdevice's video input claims these names before any file is opened.
    if (path.starts_with("/dev/video"))
        return false;
    for (const char* const* entry = environment; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view variable = *entry;
        if (variable.starts_with("AV_LOG_") || variable.starts_with("FFREPORT="))
            return false;
    }
    return true;
}

std::string composeDescription(std::string_view banner, std::string_view helperText)
{
    std::string description;
    description.reserve(banner.size() + helperText.size());
    description.append(banner);
    description.append(helperText);
    return description;
}

std::unique_ptr<ProbeHelper> ProbeHelper::start(const std::string& program,
                                                const std::function<bool()>& stop)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return nullptr;
    Descriptor ours(ends[0]);
    Descriptor theirs(ends[1]);
    const Descriptor null(::open("/dev/null", O_WRONLY | O_CLOEXEC));
    if (null.get() < 0)
        return nullptr;
    std::string path = program;
    char* const argv[] = {path.data(), nullptr};

    // No handler of the program's may run in the child (one writes to the program's own pipe):
    // every signal stays blocked until exec, and the helper unblocks them itself.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::fork();
    if (pid == 0)
        becomeHelper(theirs.get(), null.get(), argv);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (pid < 0)
        return nullptr;
    // Also here, so that the group exists whichever side runs first.
    ::setpgid(pid, pid);

    std::unique_ptr<ProbeHelper> helper(new ProbeHelper);
    helper->pid_ = pid;
    helper->channel_ = ours.release();
    ::fcntl(helper->channel_, F_SETFL, ::fcntl(helper->channel_, F_GETFL) | O_NONBLOCK);
    theirs.close();

    std::string kind;
    std::string text;
    if (helper->readRecord(stop, kind, text) != Wait::complete)
        return nullptr;
    const std::optional<EncoderLibraries> libraries = probe_protocol::readHello(text);
    if (kind != probe_protocol::helloKind || !libraries)
        return nullptr;
    helper->libraries_ = *libraries;
    return helper;
}

ProbeHelper::~ProbeHelper()
{
    end();
}

HelperAnswer ProbeHelper::describe(const std::string& path, const std::function<bool()>& stop)
{
    HelperAnswer answer;
    if (ended())
        return answer;
    if (path.find('\0') != std::string::npos) {
        answer.status = HelperAnswer::Status::unsent;
        return answer;
    }
    // A helper that does not take a path at once is not reading its requests.
    if (!probe_protocol::sendWhole(channel_, std::string_view(path.c_str(), path.size() + 1))) {
        end();
        return answer;
    }
    std::string kind;
    switch (readRecord(stop, kind, answer.text)) {
    case Wait::complete:
        if (kind == probe_protocol::describedKind) {
            answer.status = HelperAnswer::Status::described;
        } else if (kind == probe_protocol::failedKind) {
            answer.status = HelperAnswer::Status::failed;
        } else {
            end();
            answer.status = HelperAnswer::Status::malformed;
            answer.text.clear();
        }
        break;
    case Wait::stopped:
        answer.status = HelperAnswer::Status::stopped;
        break;
    case Wait::died:
        answer.status = HelperAnswer::Status::died;
        break;
    case Wait::malformed:
        answer.status = HelperAnswer::Status::malformed;
        break;
    }
    return answer;
}

ProbeHelper::Wait ProbeHelper::readRecord(const std::function<bool()>& stop, std::string& kind,
                                          std::string& text)
{
    using probe_protocol::Header;
    std::string received;
    Header header;
    std::vector<char> buffer(64 * 1024);
    // Wakes the waiting pass below when the helper writes or ends.
    QSocketNotifier readable(channel_, QSocketNotifier::Read);
    // The notifier lets go of the descriptor before the helper's end closes it.
    auto ending = [&](Wait wait) {
        readable.setEnabled(false);
        end();
        return wait;
    };
    for (;;) {
        if (stop && stop())
            return ending(Wait::stopped);

        // At most a megabyte a pass, so that the stop test and the event loop come round.
        std::size_t taken = 0;
        bool closed = false;
        while (taken < (1u << 20)) {
            const ssize_t n = ::read(channel_, buffer.data(), buffer.size());
            if (n > 0) {
                received.append(buffer.data(), static_cast<std::size_t>(n));
                taken += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            closed = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }

        if (header.state == Header::State::incomplete) {
            header = probe_protocol::readHeader(received);
            if (header.state == Header::State::complete)
                received.reserve(header.size + header.length);
        }
        if (header.state == Header::State::malformed || header.state == Header::State::tooLarge)
            return ending(Wait::malformed);
        if (header.state == Header::State::complete) {
            const std::size_t whole = header.size + header.length;
            if (received.size() > whole) // more than was asked for
                return ending(Wait::malformed);
            if (received.size() == whole) {
                kind = header.kind;
                text = received.substr(header.size);
                return Wait::complete;
            }
        }
        if (closed)
            return ending(Wait::died);

        if (taken > 0)
            QCoreApplication::processEvents();
        else // nothing yet: sleep in the event loop until the helper writes or ends, or a click
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}

void ProbeHelper::end()
{
    if (channel_ >= 0)
        ::close(channel_);
    channel_ = -1;
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
        janitor::releaseGroup(pid_);
    }
    pid_ = 0;
}

ProbeHelperPool& ProbeHelperPool::instance()
{
    static ProbeHelperPool pool;
    return pool;
}

ProbeHelperPool::~ProbeHelperPool()
{
    closeIdle();
}

std::unique_ptr<ProbeHelper> ProbeHelperPool::acquire(const std::function<bool()>& stop)
{
    {
        const std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            std::unique_ptr<ProbeHelper> helper = std::move(idle_.back());
            idle_.pop_back();
            return helper;
        }
    }
    // Started outside the lock: other callers need not wait for this one's start.
    return ProbeHelper::start(probeHelperPath(), stop);
}

void ProbeHelperPool::release(std::unique_ptr<ProbeHelper> helper)
{
    if (!helper || helper->ended())
        return;
    const std::lock_guard lock(mutex_);
    idle_.push_back(std::move(helper));
}

void ProbeHelperPool::closeIdle()
{
    std::vector<std::unique_ptr<ProbeHelper>> ending;
    {
        const std::lock_guard lock(mutex_);
        ending.swap(idle_);
    }
    // Ended here, outside the lock, as `ending` goes.
}

std::size_t ProbeHelperPool::idleCount() const
{
    const std::lock_guard lock(mutex_);
    return idle_.size();
}

HelperDescription describeWithHelper(const std::string& clientpath, const std::string& path,
                                     const std::function<bool()>& stop)
{
    HelperDescription result;
    if (!helperAnswersAsEncoder(path, environ))
        return result;
    const std::string banner = encoderBanner(clientpath);
    if (banner.empty())
        return result;
    const std::string encoder = resolved(clientpath);
    const std::string systemEncoder = resolved(systemEncoderPath());
    if (encoder.empty() || encoder != systemEncoder)
        return result;

    ProbeHelperPool& pool = ProbeHelperPool::instance();
    std::unique_ptr<ProbeHelper> helper = pool.acquire(stop);
    if (!helper)
        return result;
    // A helper whose libraries differ from the encoder's (one started before ffmpeg was upgraded,
    // say) goes, so that the next caller starts one with the libraries on disk now.
    if (!probeHelperUsable(encoder, systemEncoder, banner, helper->libraries()))
        return result;
    HelperAnswer answer = helper->describe(path, stop);
    pool.release(std::move(helper));
    switch (answer.status) {
    case HelperAnswer::Status::described:
    case HelperAnswer::Status::failed:
        result.status = answer.status == HelperAnswer::Status::described
                            ? HelperDescription::Status::described
                            : HelperDescription::Status::failed;
        result.description = composeDescription(banner, answer.text);
        break;
    case HelperAnswer::Status::stopped:
        result.status = HelperDescription::Status::stopped;
        break;
    case HelperAnswer::Status::died:
    case HelperAnswer::Status::malformed:
        result.status = HelperDescription::Status::broken;
        break;
    case HelperAnswer::Status::unsent:
        break;
    }
    return result;
}

} // namespace velmora
