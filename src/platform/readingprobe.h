#pragma once
// Reading a document's bytes with qpdf first in a process of its own, under limits of memory and
// time (the reading check, kelvo_readcheck, beside the program's executable).

#include <QString>

#include <string>

namespace kelvo {

class DrawingBytes;

// What qpdf made of a document in the reading check.
enum class ProbeResult { Fine, TooLarge, TooSlow, Crashed };

// Starts a reading check ahead of the first document, so that no opening waits for one to start.
void prepareReadingCheck();

// Has the reading check read the bytes (their memory file) with the password, qpdf holding at
// most maxBytes of memory for at most maxSeconds of processor time; it is ended once twice that
// time has passed. Fine too when the check cannot be run. The program's other descriptors stay
// out of it. The program defaults to the one beside the executable. A check started ahead for that
// program is used when one waits; the check for the next document starts meanwhile.
ProbeResult probeReading(const DrawingBytes& bytes, const std::string& password, qint64 maxBytes,
                         int maxSeconds, const QString& program = QString());

} // namespace kelvo
