#include "platform/readingprobe.h"

#include "drawing/readcheck.h"
#include "platform/drawingprocess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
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

// Starts the check with the document (read-only) and the password; 0 when it cannot be started.
pid_t startCheck(const QByteArray& program, int documentFile, qint64 size, const std::string& password,
                 qint64 maxBytes, int maxSeconds) {
    // Its own descriptor of the memory file, opened for reading only.
    Closing document{aboveHandedOver(::open(
        QByteArray("/proc/self/fd/" + QByteArray::number(documentFile)).constData(), O_RDONLY | O_CLOEXEC))};
    int ends[2];
    if (document.fd < 0 || ::pipe2(ends, O_CLOEXEC) != 0)
        return 0;
    Closing input{aboveHandedOver(ends[0])}, output{aboveHandedOver(ends[1])};
    if (input.fd < 0 || output.fd < 0)
        return 0;
    // A password is a few bytes: it fits in the pipe at once, before the check reads it.
    if (::fcntl(output.fd, F_SETFL, O_NONBLOCK) != 0 ||
        ::write(output.fd, password.data(), password.size()) != ssize_t(password.size()))
        return 0;
    ::close(std::exchange(output.fd, -1));

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input.fd, STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, document.fd, readcheck::kDocumentFile);
    // Whatever else the program has open, close-on-exec or not, stays out of the check.
    posix_spawn_file_actions_addclosefrom_np(&actions, readcheck::kDocumentFile + 1);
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
    const QByteArray sizeArg = QByteArray::number(size), bytesArg = QByteArray::number(maxBytes),
                     secondsArg = QByteArray::number(maxSeconds);
    char* argv[] = {const_cast<char*>(readcheck::kProgramName), const_cast<char*>(sizeArg.constData()),
                    const_cast<char*>(bytesArg.constData()), const_cast<char*>(secondsArg.constData()),
                    nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? pid : 0;
}

} // namespace

ProbeResult probeReading(const DrawingBytes& bytes, const std::string& password, qint64 maxBytes,
                         int maxSeconds, const QString& program) {
    // When the check cannot run (no memory file, no program beside the executable, no process to
    // be had), the document is read as it would be without it: the program's own reading still
    // refuses what its counts find, only a document that costs more than it shows goes unseen.
    const QByteArray path =
        QFile::encodeName(program.isEmpty() ? programBeside(readcheck::kProgramName) : program);
    const int documentFile = bytes.memoryFile();
    if (documentFile < 0)
        return ProbeResult::Fine;
    const pid_t pid = startCheck(path, documentFile, bytes.size(), password, maxBytes, maxSeconds);
    if (pid <= 0)
        return ProbeResult::Fine;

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
