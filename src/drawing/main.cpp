// The drawing process: holds the document being shown and draws its pages, under limits that let
// the program stop it at any moment and keep a hostile document from harming anything else. It
// reads requests from the socket the program handed over until the program closes it.
#include "drawing/helper.h"
#include "drawing/pagedrawing.h"
#include "drawing/protocol.h"

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo::drawing;
using kelvo::helper::setLimit;

namespace {

std::int64_t processorMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return std::int64_t(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// What the process may not do once it reads documents: reach the network, start a program or a
// process, or touch another process (signals only to itself, as an abort sends). It still starts
// threads, and still opens files: poppler reads the system's fonts for a document that does not
// carry its own.
bool forbidWhatDrawingNeverDoes() {
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
    if (!filter)
        return false;
    bool ok = true;
    for (const int call : {SCMP_SYS(socket), SCMP_SYS(socketpair), SCMP_SYS(connect), SCMP_SYS(bind),
                           SCMP_SYS(listen), SCMP_SYS(accept), SCMP_SYS(accept4), SCMP_SYS(execve),
                           SCMP_SYS(execveat), SCMP_SYS(fork), SCMP_SYS(vfork), SCMP_SYS(ptrace),
                           SCMP_SYS(process_vm_readv), SCMP_SYS(process_vm_writev), SCMP_SYS(tkill)})
        ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), call, 0) == 0;
    // A new process is a clone without the thread flag; clone3's flags cannot be seen here, so it
    // is refused as unknown and the C library falls back to clone.
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(clone), 1,
                                SCMP_A0(SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0;
    const scmp_datum_t self = scmp_datum_t(getpid());
    ok = ok &&
         seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(kill), 1, SCMP_A0(SCMP_CMP_NE, self)) == 0;
    ok = ok && seccomp_rule_add(filter, SCMP_ACT_ERRNO(EPERM), SCMP_SYS(tgkill), 1,
                                SCMP_A0(SCMP_CMP_NE, self)) == 0;
    ok = ok && seccomp_load(filter) == 0;
    seccomp_release(filter);
    return ok;
}

// Each request may use a bounded share of processor time, also when the program is gone.
void limitThisRequest() {
    const rlim_t used = rlim_t(processorMilliseconds() / 1000);
    setLimit(RLIMIT_CPU, std::min<rlim_t>(used + kSecondsPerRequest, kSecondsPerProcess), kSecondsPerProcess);
}

// One request and the descriptors attached to it (-1 when none). False when the program is gone.
bool receive(Request* request, QByteArray* extra, int fds[kMaxDescriptors]) {
    char buffer[sizeof(Request) + 1024];
    bool truncated = false;
    const ssize_t n =
        kelvo::helper::receivePacket(kDrawingSocket, buffer, sizeof buffer, fds, kMaxDescriptors, &truncated);
    if (n <= 0)
        return false;
    if (size_t(n) < sizeof(Request) || truncated) {
        std::memset(request, 0, sizeof *request);
        return true; // answered as a bad request
    }
    std::memcpy(request, buffer, sizeof *request);
    *extra = QByteArray(buffer + sizeof(Request), qsizetype(size_t(n) - sizeof(Request)));
    return true;
}

bool answer(const Request& request, Status status, int pageCount = 0) {
    Reply reply{};
    reply.document = request.document;
    reply.job = request.job;
    reply.status = status;
    reply.pageCount = pageCount;
    reply.processorMilliseconds = processorMilliseconds();
    return send(kDrawingSocket, &reply, sizeof reply, MSG_NOSIGNAL) == ssize_t(sizeof reply);
}

// A memory file mapped for reading or writing; unmapped and closed when it goes.
class Mapping {
public:
    Mapping(int fd, size_t bytes, bool writable) : fd_(fd), bytes_(bytes) {
        struct stat st {};
        if (fd < 0 || bytes == 0 || fstat(fd, &st) != 0 || size_t(st.st_size) < bytes)
            return;
        void* at = mmap(nullptr, bytes, writable ? PROT_READ | PROT_WRITE : PROT_READ,
                        writable ? MAP_SHARED : MAP_PRIVATE, fd, 0);
        if (at != MAP_FAILED)
            data_ = static_cast<char*>(at);
    }
    ~Mapping() {
        if (data_)
            munmap(data_, bytes_);
        if (fd_ >= 0)
            close(fd_);
    }
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    char* data() const { return data_; }
    size_t size() const { return bytes_; }

private:
    int fd_;
    size_t bytes_;
    char* data_ = nullptr;
};

struct Held {
    std::uint64_t id = 0;
    std::unique_ptr<Mapping> bytes;
    std::unique_ptr<Mapping> tail;
    std::unique_ptr<HeldDocument> document;
};

bool load(Held& held, const Request& request, const QByteArray& password, int headFd, int tailFd) {
    held = Held{};
    auto bytes = std::make_unique<Mapping>(headFd, size_t(request.bytes), false);
    auto tail = std::make_unique<Mapping>(tailFd, size_t(request.tailBytes), false);
    if (!bytes->data() || (request.tailBytes > 0 && !tail->data()) ||
        password.size() != qsizetype(request.passwordBytes)) {
        answer(request, Status::BadRequest);
        return false;
    }
    auto document = std::make_unique<HeldDocument>(
        QByteArray::fromRawData(bytes->data(), qsizetype(bytes->size())),
        tail->data() ? QByteArray::fromRawData(tail->data(), qsizetype(tail->size())) : QByteArray(),
        password);
    if (!document->isOpen()) {
        answer(request, Status::NotAPdf);
        return false;
    }
    if (document->isLocked()) {
        answer(request, Status::Locked);
        return false;
    }
    held.id = request.document;
    held.bytes = std::move(bytes);
    held.tail = std::move(tail);
    held.document = std::move(document);
    return answer(request, Status::Done, held.document->pageCount());
}

// The program's canvas, mapped once and used again while the program hands over the same one.
struct Canvas {
    dev_t device = 0;
    ino_t inode = 0;
    std::unique_ptr<Mapping> mapping;

    char* take(int fd, size_t needed) {
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0 || size_t(st.st_size) < needed) {
            if (fd >= 0)
                close(fd);
            return nullptr;
        }
        if (mapping && st.st_dev == device && st.st_ino == inode && mapping->size() == size_t(st.st_size)) {
            close(fd);
            return mapping->data();
        }
        mapping = std::make_unique<Mapping>(fd, size_t(st.st_size), true);
        device = st.st_dev;
        inode = st.st_ino;
        return mapping->data();
    }
};

void draw(const Held& held, Canvas& kept, const Request& request, int fd) {
    const std::int64_t pixels = std::int64_t(request.width) * request.height;
    if (request.width <= 0 || request.height <= 0 || pixels > kMaxDrawingPixels) {
        if (fd >= 0)
            close(fd);
        answer(request, Status::BadRequest);
        return;
    }
    char* const canvas = kept.take(fd, size_t(pixels) * kBytesPerPixel);
    if (!canvas) {
        answer(request, Status::BadRequest);
        return;
    }
    if (!held.document || held.id != request.document) {
        answer(request, Status::NotLoaded);
        return;
    }
    const QRect part(request.x, request.y, request.width, request.height);
    QImage drawn = held.document->draw(request.page, request.dpi, request.quarterTurns, part);
    if (drawn.isNull()) {
        answer(request, Status::NoPage);
        return;
    }
    // Into the program's memory file, as rows of width * 4 bytes; what poppler left out is paper.
    QImage target(reinterpret_cast<uchar*>(canvas), request.width, request.height,
                  request.width * kBytesPerPixel, QImage::Format_RGB32);
    if (drawn.width() < request.width || drawn.height() < request.height)
        target.fill(Qt::white);
    if (drawn.format() != QImage::Format_RGB32)
        drawn.convertTo(QImage::Format_RGB32);
    const int rows = std::min(drawn.height(), request.height);
    const size_t rowBytes = size_t(std::min(drawn.width(), request.width)) * kBytesPerPixel;
    for (int y = 0; y < rows; ++y)
        std::memcpy(target.scanLine(y), drawn.constScanLine(y), rowBytes);
    answer(request, Status::Done);
}

} // namespace

int main() {
    // The limits come first, before any byte of a document is read.
    setLimit(RLIMIT_AS, kAddressSpaceBytes, kAddressSpaceBytes);
    setLimit(RLIMIT_FSIZE, 0, 0);
    setLimit(RLIMIT_CORE, 0, 0);
    limitThisRequest();
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process
    setpgid(0, 0);
    if (!forbidWhatDrawingNeverDoes())
        return 1;

    Held held;
    Canvas canvas;
    for (;;) {
        Request request{};
        QByteArray extra;
        int fds[kMaxDescriptors];
        if (!receive(&request, &extra, fds))
            return 0; // the program closed its end
        limitThisRequest();
        switch (request.op) {
        case Op::Load: {
            // The descriptors in order: the document, the update section if any, the canvas if a
            // page is to be drawn ahead.
            int* next = fds;
            const int headFd = *next++;
            const int tailFd = request.tailBytes > 0 ? *next++ : -1;
            const int canvasFd = request.width > 0 ? *next++ : -1;
            if (load(held, request, extra, headFd, tailFd) && canvasFd >= 0) {
                limitThisRequest();
                draw(held, canvas, request, canvasFd);
            } else if (canvasFd >= 0) {
                close(canvasFd);
            }
            break;
        }
        case Op::Draw:
            for (int i = 1; i < kMaxDescriptors; ++i) {
                if (fds[i] >= 0)
                    close(fds[i]);
            }
            draw(held, canvas, request, fds[0]);
            break;
        default:
            for (int fd : fds) {
                if (fd >= 0)
                    close(fd);
            }
            answer(request, Status::BadRequest);
            break;
        }
    }
}
