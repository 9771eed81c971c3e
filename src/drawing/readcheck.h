#pragma once
// What the program and its reading check say to each other.
//
// Before qpdf reads a stored document in the program, the program has the reading check
// (kelvo_readcheck, beside the program's executable) read it: a fresh process for each document,
// that links qpdf alone. The program starts it ahead of its document, with a packet socket as its
// standard input and no other descriptor of the program, and it waits there for one Request: the
// document's memory file attached (it keeps it as descriptor kDocumentFile), the password's bytes
// following the Request. It limits itself before qpdf reads, lets qpdf read every object, and
// tells by its exit code whether that stayed within the memory; one that runs out of time is ended
// by its processor limit, or by the program once twice that time has passed. A check whose socket
// closes before a Request comes ends at once.

#include <cstdint>

namespace kelvo::readcheck {

inline constexpr const char* kProgramName = "kelvo_readcheck";
inline constexpr int kDocumentFile = 3;

struct Request {
    std::int64_t bytes = 0;    // the document's size
    std::int64_t maxBytes = 0; // the memory qpdf may come to hold
    std::int64_t seconds = 0;  // the processor seconds it may take
    std::uint32_t passwordBytes = 0;
    std::uint32_t reserved = 0;
};
inline constexpr std::uint32_t kMaxPasswordBytes = 4096;

// Exit codes. A document qpdf cannot read at all is Read: the program's own reading refuses it
// with qpdf's words.
inline constexpr int kRead = 0;
inline constexpr int kTooLarge = 2;
inline constexpr int kNotChecked = 3; // no proper request, or the document could not be mapped

} // namespace kelvo::readcheck
