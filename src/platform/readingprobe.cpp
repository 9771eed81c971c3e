#include "platform/readingprobe.h"

#include "drawing/helper.h"
#include "drawing/readcheck.h"
#include "platform/drawingprocess.h"

#include <QElapsedTimer>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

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

// A started check, waiting for its document on the other end of its socket.
using Check = HelperStart;

// Starts a check that waits for its document on its standard input; pid 0 when it cannot be
// started. Signals the program ignores or blocks are the check's defaults again: its processor
// limit must end it.
Check startCheck(const QByteArray& program) {
    return startHelper(program, readcheck::kProgramName, STDIN_FILENO, DefaultSignals);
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
    std::string packet(reinterpret_cast<const char*>(&request), sizeof request);
    packet += password;
    return helper::sendPacket(check.socket, packet.data(), packet.size(), &document.fd, 1);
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
