// The reading check: qpdf reads a document's every object under limits of memory and time, in a
// process of its own, so that a document whose reading would take the program down is found out
// before the program reads it. See readcheck.h for how it is started and what it answers.
#include "drawing/readcheck.h"

#include <qpdf/QPDF.hh>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace kelvo::readcheck;

namespace {

void setLimit(int resource, rlim_t soft, rlim_t hard) {
    const rlimit limit{soft, hard};
    setrlimit(resource, &limit);
}

bool parse(const char* text, long long* value) {
    char* end = nullptr;
    *value = std::strtoll(text, &end, 10);
    return end != text && *end == '\0' && *value >= 0;
}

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

std::string readPassword() {
    std::string password;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0 && password.size() < 65536)
            password.append(buffer, size_t(n));
        else if (n == 0 || (n < 0 && errno != EINTR))
            return password;
    }
}

} // namespace

int main(int argc, char** argv) {
    long long bytes = 0, maxBytes = 0, seconds = 0;
    if (argc != 4 || !parse(argv[1], &bytes) || !parse(argv[2], &maxBytes) || !parse(argv[3], &seconds) ||
        bytes == 0)
        return kNotChecked;

    // The limits come first, before any byte of the document is read. The address space may take
    // the document's mapping and, well above the memory qpdf may hold, a last stop: qpdf takes a
    // failed allocation for a damaged object and goes on, so the memory it came to hold is what
    // judges.
    const std::uint64_t space = addressSpace() + std::uint64_t(bytes) + std::uint64_t(maxBytes) * 4;
    setLimit(RLIMIT_AS, space, space);
    setLimit(RLIMIT_CPU, rlim_t(seconds), rlim_t(seconds) + 1);
    setLimit(RLIMIT_FSIZE, 0, 0);
    setLimit(RLIMIT_CORE, 0, 0);
    std::signal(SIGXFSZ, SIG_IGN); // a write beyond the limit fails instead of ending the process

    const std::string password = readPassword();
    // Mapped whole at once, so the memory held from here on is qpdf's own.
    void* const mapped =
        mmap(nullptr, size_t(bytes), PROT_READ, MAP_PRIVATE | MAP_POPULATE, kDocumentFile, 0);
    close(kDocumentFile);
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
    if ((usage.ru_maxrss - startKb) * 1024 > maxBytes)
        code = kTooLarge;
    // Nothing is left to tidy: the process's end gives everything back at once.
    _exit(code);
}
