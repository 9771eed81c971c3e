#pragma once
// What the program and its drawing process say to each other.
//
// The drawing process (kelvo_drawing, beside the program's executable) is started by the program
// with one end of a Unix sequenced-packet socket as file descriptor kDrawingSocket. Every message
// is one packet: a fixed header, for a load followed by the password bytes. Bytes never pass
// through a file on disk: a document's bytes come as memory files (the stored document, and the
// update section that a stamp adds after it, when there is one), and each drawing is made into a
// memory file the program created of at least the drawing's size and uses again for the next one
// (the drawing process may not make a file grow); they travel as attached descriptors.
//
// The drawing process answers every request with one Reply, in the order of the requests; a load
// that asks for a page drawn ahead is answered twice: the load, then (when it loaded) the drawing.
// It holds one document at a time: a load replaces the one before.

#include "drawing/helper.h"

#include <cstdint>

namespace kelvo::drawing {

inline constexpr int kDrawingSocket = 3;
inline constexpr const char* kProgramName = "kelvo_drawing";

// The drawing process's own limits.
inline constexpr std::uint64_t kAddressSpaceBytes = 1024ULL * 1024 * 1024;
// Processor seconds one request may take; the program gives up long before.
inline constexpr unsigned kSecondsPerRequest = 30;
// Processor seconds over the process's life; the program starts a fresh one well before.
inline constexpr unsigned kSecondsPerProcess = 3600;
inline constexpr std::int64_t kRetireAfterMilliseconds = 600'000;

// Drawn pixels: 32-bit opaque RGB (0xffRRGGBB) in native byte order, rows of width * 4 bytes: the
// page is drawn on white paper.
inline constexpr int kBytesPerPixel = 4;
// The largest drawing the program asks for at once: one page or one tile of it.
inline constexpr std::int64_t kMaxDrawingPixels = 4096LL * 4096;
// A page image up to a large screen's pixels is drawn whole, a larger one in tiles; the memory
// file that drawings are made in has room for that many pixels at least.
inline constexpr std::int64_t kWholePageMaxPixels = 3840LL * 2160;
// Whether a page image of the size is drawn whole.
inline constexpr bool drawnWhole(int width, int height) {
    return std::int64_t(width) * height <= kWholePageMaxPixels;
}

inline constexpr int kMaxDescriptors = int(helper::kMaxAttached); // attached to one request

enum class Op : std::uint32_t {
    Load = 1, // attached: the document's memory file, then the update section's when there is
              // one, then the canvas when a page is to be drawn ahead (width > 0: the Draw
              // fields say which); after the header: the password
    Draw = 2, // attached: the memory file to draw into, at least width * height * 4 bytes
};

enum class Status : std::int32_t {
    Done = 0,
    NotAPdf = 1,   // poppler cannot open the bytes
    Locked = 2,    // the password does not open them
    NotLoaded = 3, // a drawing of a document that is not the one held
    NoPage = 4,    // a page the document does not have, or nothing drawn
    BadRequest = 5,
};

struct Request {
    Op op;
    std::int32_t page; // from 1
    std::uint64_t document;
    std::uint64_t job;
    std::uint64_t bytes;              // Load: the document's size
    std::uint64_t tailBytes;          // Load: the update section's size; 0 when there is none
    std::uint32_t passwordBytes;      // Load: how many password bytes follow the header
    std::int32_t quarterTurns;        // Draw (and a Load's page ahead): clockwise
    double dpi;                       // Draw
    std::int32_t x, y, width, height; // Draw: the part of the turned page image, in pixels
};

struct Reply {
    std::uint64_t document;
    std::uint64_t job;
    Status status;
    std::int32_t pageCount;             // Load
    std::int64_t processorMilliseconds; // used by the process so far
};

} // namespace kelvo::drawing
