#include "platform/drawingprocess.h"

#include "drawing/helper.h"
#include "drawing/protocol.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace kelvo {

using drawing::Op;
using drawing::Reply;
using drawing::Request;
using drawing::Status;
using Clock = std::chrono::steady_clock;

namespace {

quint64 nextSourceId() {
    static std::atomic<quint64> counter{0};
    return ++counter;
}

// Sends one request, with the descriptors attached that are >= 0, in their order.
bool sendRequest(int socket, const Request& request, const QByteArray& extra,
                 std::initializer_list<int> given) {
    QByteArray packet(reinterpret_cast<const char*>(&request), sizeof request);
    packet += extra;
    int fds[drawing::kMaxDescriptors];
    size_t count = 0;
    for (const int fd : given) {
        if (fd >= 0 && count < size_t(drawing::kMaxDescriptors))
            fds[count++] = fd;
    }
    return helper::sendPacket(socket, packet.constData(), size_t(packet.size()), fds, count);
}

} // namespace

QString programBeside(const char* name) {
    const QString dir = QCoreApplication::instance()
                            ? QCoreApplication::applicationDirPath()
                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
    return dir + QLatin1Char('/') + QLatin1String(name);
}

HelperStart startHelper(const QByteArray& program, const char* name, int as, HelperFlags flags) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        return {0, -1, errno};
    // The helper's end must not sit on the number it is handed over as: it would stay
    // close-on-exec there.
    if (ends[1] == as) {
        const int moved = ::fcntl(ends[1], F_DUPFD_CLOEXEC, as + 1);
        ::close(ends[1]);
        ends[1] = moved;
    }
    if (ends[1] < 0) {
        ::close(ends[0]);
        return {0, -1, errno};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], as);
    // Nothing else of the program's reaches it, whether or not it was opened close-on-exec: a
    // helper taken over by a hostile document finds no database session or file there.
    posix_spawn_file_actions_addclosefrom_np(&actions, std::max(as, STDERR_FILENO) + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    short setFlags = POSIX_SPAWN_SETSIGMASK;
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    if (flags & OwnProcessGroup) {
        posix_spawnattr_setpgroup(&attributes, 0);
        setFlags |= POSIX_SPAWN_SETPGROUP;
    }
    if (flags & DefaultSignals) {
        posix_spawnattr_setsigdefault(&attributes, &all);
        setFlags |= POSIX_SPAWN_SETSIGDEF;
    }
    posix_spawnattr_setflags(&attributes, setFlags);
    char* argv[] = {const_cast<char*>(name), nullptr};
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(ends[1]);
    if (failed != 0) {
        ::close(ends[0]);
        return {0, -1, failed};
    }
    return {pid, ends[0], 0};
}

namespace {

// The memory file of bytes no longer needed, kept for the next copy: writing over memory the
// file already has is much faster than having the system find new memory for it.
std::mutex spareMutex;
int spareFile = -1;

int takeSpareFile() {
    const std::lock_guard<std::mutex> lock(spareMutex);
    return std::exchange(spareFile, -1);
}

void giveSpareFile(int fd) {
    const std::lock_guard<std::mutex> lock(spareMutex);
    if (spareFile >= 0)
        ::close(spareFile);
    spareFile = fd;
}

bool writeAllAt(int fd, const char* data, qint64 len, qint64 at) {
    while (len > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(std::min<qint64>(len, 1 << 30)), off_t(at));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        len -= n;
        at += n;
    }
    return true;
}

// A memory file holding the bytes, made with the flags unless one is given to reuse; -1 when it
// cannot be made.
int copyToMemoryFile(const QByteArray& bytes, int reuse, const char* name = "kelvo-document",
                     unsigned flags = MFD_CLOEXEC) {
    int fd = reuse >= 0 ? reuse : memfd_create(name, flags);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || !writeAllAt(fd, bytes.constData(), bytes.size(), 0)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

std::shared_ptr<DrawingBytes> DrawingBytes::prepare(const QByteArray& bytes) {
    std::shared_ptr<DrawingBytes> prepared(new DrawingBytes(bytes.size()));
    DrawingBytes* self = prepared.get();
    self->copying_ = std::thread([self, bytes] { self->fd_ = copyToMemoryFile(bytes, takeSpareFile()); });
    return prepared;
}

DrawingBytes::~DrawingBytes() {
    if (copying_.joinable())
        copying_.join();
    // Nothing draws these bytes any more: the drawing process may still have them mapped, but
    // never reads them again (it is given a new document before it draws).
    if (fd_ >= 0)
        giveSpareFile(fd_);
}

int DrawingBytes::memoryFile() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (copying_.joinable())
        copying_.join();
    return fd_;
}

DrawingSource::DrawingSource(std::shared_ptr<DrawingBytes> head, QByteArray tail, QByteArray password)
    : id_(nextSourceId()), head_(std::move(head)), tail_(std::move(tail)), password_(std::move(password)) {}

DrawingSource::~DrawingSource() {
    if (tailFd_ >= 0)
        ::close(tailFd_);
}

int DrawingSource::tailFile() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (tailFd_ >= 0 || tail_.isEmpty())
        return tailFd_;
    const int fd = copyToMemoryFile(tail_, -1, "kelvo-update", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    // The drawing process gets the bytes as they are, and can neither change nor grow them.
    fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    tailFd_ = fd;
    return tailFd_;
}

// One request and its answer, under the caller's time limit and cancel flag.
struct DrawingProcess::Exchange {
    Clock::time_point deadline;
    const std::atomic<bool>* cancel;
};

DrawingProcess& DrawingProcess::instance() {
    // Never destroyed: worker threads may still ask for drawings while the program ends. The
    // process itself ends with the program's end (stop()) or, at the latest, when it finds the
    // program's end of the socket closed.
    static DrawingProcess* process = [] {
        auto* p = new DrawingProcess;
        std::atexit([] { DrawingProcess::instance().stop(); });
        return p;
    }();
    return *process;
}

DrawingProcess::~DrawingProcess() = default;

void DrawingProcess::start() {
    // Ending the program ends a drawing under way at once, so nothing waits for it.
    static std::once_flag hooked;
    if (QCoreApplication* app = QCoreApplication::instance())
        std::call_once(hooked, [app] {
            QObject::connect(app, &QCoreApplication::aboutToQuit, [] { DrawingProcess::instance().stop(); });
        });
    ensureRunning();
}

void DrawingProcess::stop() {
    std::unique_lock<std::mutex> lock(state_);
    stopped_ = true;
    // A drawing under way sees the process gone at once and tidies up itself.
    killLocked();
    lock.unlock();
    if (busy_.try_lock()) {
        lock.lock();
        endLocked();
        lock.unlock();
        busy_.unlock();
    }
}

void DrawingProcess::startLocked() {
    const QByteArray program = QFile::encodeName(programBeside(drawing::kProgramName));
    // Its own process group: it is ended with everything it might start, and a signal meant for
    // the program's group does not reach it.
    const HelperStart started =
        startHelper(program, drawing::kProgramName, drawing::kDrawingSocket, OwnProcessGroup);
    if (started.pid == 0) {
        static std::once_flag warned;
        std::call_once(warned, [&] {
            qWarning("Cannot start the drawing process %s: %s", program.constData(),
                     std::strerror(started.error));
        });
        return;
    }
    pid_ = started.pid;
    socket_ = started.socket;
    held_ = 0;
    processorMs_ = 0;
    ++started_;
}

void DrawingProcess::killLocked() {
    if (pid_ > 0) {
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
    }
}

void DrawingProcess::endLocked() {
    if (pid_ > 0) {
        killLocked();
        // Collected off this thread: a process giving back a gigabyte takes a moment to go.
        std::thread([pid = pid_] { ::waitpid(pid_t(pid), nullptr, 0); }).detach();
    }
    if (socket_ >= 0)
        ::close(socket_);
    pid_ = 0;
    socket_ = -1;
    held_ = 0;
    pending_.reset();
}

void DrawingProcess::restartLocked() {
    endLocked();
    if (!stopped_)
        startLocked();
}

bool DrawingProcess::ensureRunning() {
    const std::lock_guard<std::mutex> lock(state_);
    if (stopped_)
        return false;
    if (pid_ == 0)
        startLocked();
    return pid_ != 0;
}

DrawingProcess::Outcome DrawingProcess::replaceEnded(Outcome outcome) {
    if (outcome == Outcome::GivenUp || outcome == Outcome::Cancelled || outcome == Outcome::Died)
        ensureRunning();
    return outcome;
}

namespace {

// Waits for the answer to the request just sent. Ends with the outcome to report when the
// process died, the time limit passed or the drawing was cancelled.
enum class Wait { Answered, Died, TimedOut, Cancelled };

Wait awaitReply(int socket, const Request& request, Reply* reply, Clock::time_point deadline,
                const std::atomic<bool>* cancel, const bool& stopped, std::mutex& state) {
    for (;;) {
        if (cancel && cancel->load())
            return Wait::Cancelled;
        {
            const std::lock_guard<std::mutex> lock(state);
            if (stopped)
                return Wait::Cancelled;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Wait::TimedOut;
        pollfd p{socket, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<qint64>(left.count(), 20)));
        if (ready < 0 && errno != EINTR)
            return Wait::Died;
        if (ready <= 0)
            continue;
        if (p.revents & POLLIN) {
            const ssize_t n = ::recv(socket, reply, sizeof *reply, 0);
            if (n < 0 && errno == EINTR)
                continue;
            if (n != ssize_t(sizeof *reply))
                return Wait::Died;
            if (reply->job == request.job && reply->document == request.document)
                return Wait::Answered;
            continue; // an answer to a request given up before; none is left open, but be sure
        }
        return Wait::Died; // hung up or failed
    }
}

} // namespace

DrawingProcess::Outcome DrawingProcess::ask(Request request, const QByteArray& extra,
                                            std::initializer_list<int> fds, const Exchange& exchange,
                                            Reply* reply) {
    static std::atomic<quint64> jobs{0};
    request.job = ++jobs;
    int socket;
    {
        const std::lock_guard<std::mutex> lock(state_);
        socket = socket_;
    }
    if (!sendRequest(socket, request, extra, fds)) {
        const std::lock_guard<std::mutex> lock(state_);
        endLocked();
        return Outcome::Died;
    }
    return answerTo(request, exchange, reply);
}

DrawingProcess::Outcome DrawingProcess::answerTo(const Request& request, const Exchange& exchange,
                                                 Reply* reply) {
    int socket;
    {
        const std::lock_guard<std::mutex> lock(state_);
        socket = socket_;
    }
    const Wait wait =
        awaitReply(socket, request, reply, exchange.deadline, exchange.cancel, stopped_, state_);
    const std::lock_guard<std::mutex> lock(state_);
    switch (wait) {
    case Wait::Answered:
        processorMs_ = reply->processorMilliseconds;
        return reply->status == Status::Done ? Outcome::Drawn : Outcome::Failed;
    case Wait::Died:
        endLocked();
        return Outcome::Died;
    case Wait::TimedOut:
        endLocked();
        return Outcome::GivenUp;
    case Wait::Cancelled:
        endLocked();
        return Outcome::Cancelled;
    }
    return Outcome::Failed;
}

DrawingProcess::Outcome DrawingProcess::holdDocument(const DrawingSource& source, const Exchange& exchange,
                                                     int* pageCount, const Ahead* ahead) {
    const int fd = source.head().memoryFile();
    const int tail = source.tailFile();
    if (fd < 0 || (source.tailSize() > 0 && tail < 0))
        return Outcome::Failed;
    {
        const std::lock_guard<std::mutex> lock(state_);
        held_ = 0;
        if (pending_) {
            // A new document ends the drawing ahead of the last one, which may never end.
            restartLocked();
        }
    }
    Request request{};
    request.op = Op::Load;
    request.document = source.id();
    request.bytes = quint64(source.head().size());
    request.tailBytes = quint64(source.tailSize());
    request.passwordBytes = quint32(source.password().size());
    const qint64 pixels = ahead ? qint64(ahead->part.width()) * ahead->part.height() : 0;
    const bool drawAhead = ahead && !ahead->part.isEmpty() && pixels <= drawing::kMaxDrawingPixels &&
                           ensureCanvas(size_t(pixels) * drawing::kBytesPerPixel);
    if (drawAhead) {
        request.page = ahead->page;
        request.dpi = ahead->dpi;
        request.quarterTurns = ahead->quarterTurns;
        request.x = ahead->part.x();
        request.y = ahead->part.y();
        request.width = ahead->part.width();
        request.height = ahead->part.height();
    }
    Reply reply{};
    const Outcome outcome =
        ask(request, source.password(), {fd, tail, drawAhead ? canvasFd_ : -1}, exchange, &reply);
    if (outcome == Outcome::Drawn) {
        const std::lock_guard<std::mutex> lock(state_);
        held_ = source.id();
        *pageCount = reply.pageCount;
        if (drawAhead)
            pending_ = Pending{request.document, reply.job, *ahead};
    }
    return outcome;
}

DrawingProcess::Loaded DrawingProcess::load(const DrawingSource& source, int timeLimitMs,
                                            const Ahead* ahead) {
    Exchange exchange{Clock::now() + std::chrono::milliseconds(timeLimitMs), nullptr};
    Loaded loaded;
    std::unique_lock<std::timed_mutex> lock(busy_, std::defer_lock);
    if (!lock.try_lock_until(exchange.deadline)) {
        loaded.outcome = Outcome::GivenUp;
        return loaded;
    }
    if (!ensureRunning()) {
        loaded.outcome = Outcome::Died;
        return loaded;
    }
    loaded.outcome = replaceEnded(holdDocument(source, exchange, &loaded.pageCount, ahead));
    return loaded;
}

DrawingProcess::Outcome DrawingProcess::draw(const DrawingSource& source, int page, double dpi,
                                             int quarterTurns, const QRect& part,
                                             const std::atomic<bool>* cancel, int timeLimitMs,
                                             QImage* image) {
    *image = QImage();
    Exchange exchange{Clock::now() + std::chrono::milliseconds(timeLimitMs), cancel};
    const qint64 pixels = qint64(part.width()) * part.height();
    if (part.isEmpty() || pixels > drawing::kMaxDrawingPixels)
        return Outcome::Failed;

    // Another drawing may be under way: wait for it, but not past this one's own end.
    std::unique_lock<std::timed_mutex> lock(busy_, std::defer_lock);
    while (!lock.try_lock_for(std::chrono::milliseconds(20))) {
        if (cancel && cancel->load())
            return Outcome::Cancelled;
        if (Clock::now() >= exchange.deadline)
            return Outcome::GivenUp;
    }
    if (!ensureRunning())
        return Outcome::Died;
    const size_t bytes = size_t(pixels) * drawing::kBytesPerPixel;
    auto copyOut = [&](Outcome outcome) {
        // Out of the canvas, which the next drawing uses again.
        if (outcome == Outcome::Drawn) {
            *image = QImage(part.size(), QImage::Format_RGB32);
            if (image->isNull() || image->sizeInBytes() != qsizetype(bytes) || canvasBytes_ < bytes) {
                *image = QImage();
                return Outcome::Failed;
            }
            std::memcpy(image->bits(), canvasMap_, bytes);
        }
        return outcome;
    };
    if (pending_) {
        // The drawing ahead is answered first: it is this one, or it is in the way.
        const Pending ahead = *pending_;
        pending_.reset();
        Request asked{};
        asked.document = ahead.document;
        asked.job = ahead.job;
        Reply reply{};
        const Outcome outcome = answerTo(asked, exchange, &reply);
        if (ahead.document == source.id() && ahead.ahead.page == page && ahead.ahead.dpi == dpi &&
            ahead.ahead.quarterTurns == quarterTurns && ahead.ahead.part == part)
            return replaceEnded(copyOut(outcome));
        if (outcome != Outcome::Drawn && outcome != Outcome::Failed)
            return replaceEnded(outcome);
    }
    bool held;
    {
        const std::lock_guard<std::mutex> state(state_);
        held = held_ == source.id();
    }
    if (!held) {
        int pageCount = 0;
        const Outcome outcome = holdDocument(source, exchange, &pageCount, nullptr);
        if (outcome != Outcome::Drawn)
            return replaceEnded(outcome);
    }

    if (!ensureCanvas(bytes))
        return Outcome::Failed;
    Request request{};
    request.op = Op::Draw;
    request.document = source.id();
    request.page = page;
    request.dpi = dpi;
    request.quarterTurns = quarterTurns;
    request.x = part.x();
    request.y = part.y();
    request.width = part.width();
    request.height = part.height();
    Reply reply{};
    const Outcome outcome = ask(request, QByteArray(), {canvasFd_}, exchange, &reply);
    if (outcome == Outcome::Drawn || outcome == Outcome::Failed) {
        const std::lock_guard<std::mutex> state(state_);
        if (processorMs_ > drawing::kRetireAfterMilliseconds) {
            // Replaced well before its lifetime's processor limit, between two drawings.
            restartLocked();
        }
    }
    return replaceEnded(copyOut(outcome));
}

bool DrawingProcess::ensureCanvas(size_t bytes) {
    if (canvasMap_ && canvasBytes_ >= bytes)
        return true;
    if (canvasMap_)
        munmap(canvasMap_, canvasBytes_);
    if (canvasFd_ >= 0)
        ::close(canvasFd_);
    canvasMap_ = nullptr;
    canvasBytes_ = 0;
    // Room for a whole screen at least, so that the canvas seldom has to grow.
    const size_t size =
        std::max<size_t>(bytes, size_t(drawing::kWholePageMaxPixels) * drawing::kBytesPerPixel);
    canvasFd_ = memfd_create("kelvo-canvas", MFD_CLOEXEC);
    if (canvasFd_ < 0)
        return false;
    void* at = ::ftruncate(canvasFd_, off_t(size)) == 0
                   ? mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, canvasFd_, 0)
                   : MAP_FAILED;
    if (at == MAP_FAILED) {
        ::close(canvasFd_);
        canvasFd_ = -1;
        return false;
    }
    canvasMap_ = at;
    canvasBytes_ = size;
    return true;
}

qint64 DrawingProcess::processId() const {
    const std::lock_guard<std::mutex> lock(state_);
    return pid_;
}

long DrawingProcess::peakKilobytes() const {
    const qint64 pid = processId();
    return pid == 0 ? 0 : peakKilobytesOf(pid);
}

long peakKilobytesOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

} // namespace kelvo
