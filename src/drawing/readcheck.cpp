// The reading check: qpdf reads a document's every object under limits of memory and time, in a
// process of its own, so that a document whose reading would take the program down is found out
// before the program reads it. See readcheck.h for how it is started and what it answers.
#include "drawing/readcheck.h"
#include "drawing/helper.h"

#include <qpdf/QPDF.hh>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelvo::readcheck;
using kelvo::helper::setLimit;

namespace {

// The process's address space now, in bytes; 0 when it cannot be told.
std::uint64_t addressSpace() {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    return std::uint64_t(pages) * std::uint64_t(sysconf(_SC_PAGESIZE));
}

// Waits for the one request on standard input; false when none proper comes. The document's
// memory file ends as descriptor kDocumentFile.
bool receiveRequest(Request* request, std::string* password) {
    char buffer[sizeof(Request) + kMaxPasswordBytes];
    int document = -1;
    bool truncated = false;
    const ssize_t n =
        kelvo::helper::receivePacket(STDIN_FILENO, buffer, sizeof buffer, &document, 1, &truncated);
    if (document < 0)
        return false;
    if (document != kDocumentFile) {
        if (dup2(document, kDocumentFile) != kDocumentFile)
            return false;
        close(document);
    }
    if (n < ssize_t(sizeof(Request)) || truncated)
        return false;
    std::memcpy(request, buffer, sizeof *request);
    if (request->bytes <= 0 || request->maxBytes < 0 || request->seconds < 0 ||
        std::uint64_t(n) - sizeof(Request) != request->passwordBytes)
        return false;
    password->assign(buffer + sizeof(Request), request->passwordBytes);
    return true;
}

} // namespace

int main() {
    Request request;
    std::string password;
    if (!receiveRequest(&request, &password))
        return kNotChecked;
    const std::uint64_t bytes = std::uint64_t(request.bytes), maxBytes = std::uint64_t(request.maxBytes);

    // The limits come first, before any byte of the document is read. The address space may take
    // the document's mapping and, well above the memory qpdf may hold, a last stop: qpdf takes a
    // failed allocation for a damaged object and goes on, so the memory it came to hold is what
    // judges.
    const std::uint64_t space = addressSpace() + bytes + maxBytes * 4;
    setLimit(RLIMIT_AS, space, space);
    setLimit(RLIMIT_CPU, rlim_t(request.seconds), rlim_t(request.seconds) + 1);
    setLimit(RLIMIT_FSIZE, 0, 0);
    setLimit(RLIMIT_CORE, 0, 0);
    std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process

    // Mapped whole at once, so the memory held from here on is qpdf's own. The descriptor stays
    // open with the mapping until the process ends.
    void* const mapped =
        mmap(nullptr, size_t(bytes), PROT_READ, MAP_PRIVATE | MAP_POPULATE, kDocumentFile, 0);
    if (mapped == MAP_FAILED)
        return kNotChecked;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long long startKb = usage.ru_maxrss;

    int code = kRead;
    try {
        QPDF pdf;
        pdf.setSuppressWarnings(true);
        pdf.processMemoryFile("document", static_cast<const char*>(mapped), size_t(bytes), password.c_str());
        pdf.getObjectCount(); // reads every object
    } catch (const std::bad_alloc&) {
        code = kTooLarge;
    } catch (...) {
        // A file qpdf cannot read is refused by the program's own reading, with qpdf's words.
    }
    getrusage(RUSAGE_SELF, &usage);
    if (std::uint64_t(usage.ru_maxrss - startKb) * 1024 > maxBytes)
        code = kTooLarge;
    // Nothing is left to tidy: the process's end gives everything back at once.
    _exit(code);
}
