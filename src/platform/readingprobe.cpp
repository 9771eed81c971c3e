#include "platform/readingprobe.h"

#include "drawing/readcheck.h"
#include "platform/drawingprocess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace kelvo {

namespace {

// A descriptor closed when this scope ends.
struct Closing {
    int fd = -1;
    ~Closing() {
        if (fd >= 0)
            ::close(fd);
    }
};

// Moves a new descriptor above the numbers the check is handed descriptors as, so that handing
// one over never overwrites another.
int aboveHandedOver(int fd) {
    if (fd < 0 || fd > readcheck::kDocumentFile)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, readcheck::kDocumentFile + 1);
    ::close(fd);
    return moved;
}

// A started check waiting for its document on the other end of socket.
struct Check {
    pid_t pid = 0;
    int socket = -1;
};

// Starts a check that waits for its document; pid 0 when it cannot be started.
Check startCheck(const QByteArray& program) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return {};
    Closing ours{aboveHandedOver(ends[0])}, theirs{aboveHandedOver(ends[1])};
    if (ours.fd < 0 || theirs.fd < 0)
        return {};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, theirs.fd, STDIN_FILENO);
    // Whatever else the program has open, close-on-exec or not, stays out of the check.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Signals the program ignores or blocks are the check's defaults again: its processor limit
    // must end it.
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    char* argv[] = {const_cast<char*>(readcheck::kProgramName), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (failed != 0)
        return {};
    return {pid, std::exchange(ours.fd, -1)};
}

// Ends a check that has not been given a document, or whose answer is no longer wanted.
void endCheck(const Check& check) {
    if (check.socket >= 0)
        ::close(check.socket);
    if (check.pid > 0 && ::waitpid(check.pid, nullptr, WNOHANG) == 0) {
        ::kill(check.pid, SIGKILL);
        ::waitpid(check.pid, nullptr, 0);
    }
}

// Hands the check its document (read-only) and the password; false when the check is gone.
bool sendDocument(const Check& check, int documentFile, qint64 size, const std::string& password,
                  qint64 maxBytes, int maxSeconds) {
    if (check.pid <= 0 || password.size() > readcheck::kMaxPasswordBytes)
        return false;
    // Its own descriptor of the memory file, opened for reading only.
    const Closing document{::open(QByteArray("/proc/self/fd/" + QByteArray::number(documentFile)).constData(),
                                  O_RDONLY | O_CLOEXEC)};
    if (document.fd < 0)
        return false;
    readcheck::Request request;
    request.bytes = size;
    request.maxBytes = maxBytes;
    request.seconds = maxSeconds;
    request.passwordBytes = std::uint32_t(password.size());
    iovec io[2] = {{&request, sizeof request}, {const_cast<char*>(password.data()), password.size()}};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr msg{};
    msg.msg_iov = io;
    msg.msg_iovlen = 2;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &document.fd, sizeof(int));
    ssize_t n;
    do {
        n = ::sendmsg(check.socket, &msg, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n == ssize_t(sizeof request + password.size());
}

// The check started ahead for the next document, and the program it runs. Starting a process
// and loading its libraries takes longer than most checks themselves: the next one starts while
// the current one reads, or when the first viewer is made.
std::mutex spareMutex;
Check spare;
QByteArray spareProgram;

void startSpare(const QByteArray& program) {
    const Check started = startCheck(program);
    Check old;
    {
        const std::lock_guard<std::mutex> lock(spareMutex);
        old = std::exchange(spare, started);
        spareProgram = program;
    }
    endCheck(old);
}

// The spare check for the program, if one is waiting.
Check takeSpare(const QByteArray& program) {
    Check taken;
    {
        const std::lock_guard<std::mutex> lock(spareMutex);
        if (spareProgram != program)
            return {};
        taken = std::exchange(spare, {});
    }
    if (taken.pid > 0 && ::waitpid(taken.pid, nullptr, WNOHANG) != 0) {
        // Ended meanwhile (or reaped by someone else): of no use.
        ::close(taken.socket);
        return {};
    }
    return taken;
}

QByteArray checkProgram(const QString& program) {
    return QFile::encodeName(program.isEmpty() ? programBeside(readcheck::kProgramName) : program);
}

} // namespace

void prepareReadingCheck() {
    const QByteArray program = checkProgram(QString());
    {
        const std::lock_guard<std::mutex> lock(spareMutex);
        if (spare.pid > 0 && spareProgram == program)
            return;
    }
    startSpare(program);
}

ProbeResult probeReading(const DrawingBytes& bytes, const std::string& password, qint64 maxBytes,
                         int maxSeconds, const QString& program) {
    // When the check cannot run (no memory file, no program beside the executable, no process to
    // be had), the document is read as it would be without it: the program's own reading still
    // refuses what its counts find, only a document that costs more than it shows goes unseen.
    const QByteArray path = checkProgram(program);
    const int documentFile = bytes.memoryFile();
    if (documentFile < 0)
        return ProbeResult::Fine;
    Check check = takeSpare(path);
    if (!sendDocument(check, documentFile, bytes.size(), password, maxBytes, maxSeconds)) {
        endCheck(check);
        check = startCheck(path);
        if (!sendDocument(check, documentFile, bytes.size(), password, maxBytes, maxSeconds)) {
            endCheck(check);
            return ProbeResult::Fine;
        }
    }
    ::close(check.socket);
    const pid_t pid = check.pid;
    // The next document's check starts while this one reads.
    startSpare(path);

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            break;
        if (done < 0 && errno != EINTR)
            return ProbeResult::Fine;
        if (clock.elapsed() > qint64(maxSeconds) * 2000) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return ProbeResult::TooSlow;
        }
        ::usleep(done == 0 && clock.elapsed() < 20 ? 200 : 2000);
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == readcheck::kTooLarge ? ProbeResult::TooLarge : ProbeResult::Fine;
    const int signal = WTERMSIG(status);
    return signal == SIGXCPU || signal == SIGKILL ? ProbeResult::TooSlow : ProbeResult::Crashed;
}

} // namespace kelvo
