#pragma once
// What the program and its reading check say to each other.
//
// Before qpdf reads a stored document in the program, the program starts the reading check
// (kelvo_readcheck, beside the program's executable), a fresh process that links qpdf alone. It
// gets the document's memory file as file descriptor kDocumentFile and the password on its
// standard input, and no other descriptor of the program. Its arguments: the document's size in
// bytes, the memory qpdf may come to hold in bytes, and the processor seconds it may take. It
// limits itself before qpdf reads, lets qpdf read every object, and tells by its exit code whether
// that stayed within the memory; one that runs out of time is ended by its processor limit, or
// by the program once twice that time has passed.

namespace kelvo::readcheck {

inline constexpr const char* kProgramName = "kelvo_readcheck";
inline constexpr int kDocumentFile = 3;

// Exit codes. A document qpdf cannot read at all is Read: the program's own reading refuses it
// with qpdf's words.
inline constexpr int kRead = 0;
inline constexpr int kTooLarge = 2;
inline constexpr int kNotChecked = 3; // bad arguments, or the document could not be mapped

} // namespace kelvo::readcheck
