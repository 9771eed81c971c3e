#pragma once
// The program's side of its drawing process: every page of a document is drawn there, never in
// the program, so that a document no drawing can finish, or one that takes all memory, costs a
// process that is ended and started afresh, never the program.
//
// One drawing process runs at a time, started before it is first needed (start()) and again right
// after it was ended or died. It holds one document at a time. A drawing waits for its answer in
// the calling thread (a worker's, normally), one drawing at a time, and is given up when it takes
// longer than its time limit or when it is cancelled: the drawing process is then ended and a
// fresh one started. stop() ends it for good (the program's end).

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <thread>

namespace kelvo {

namespace drawing {
struct Request;
struct Reply;
} // namespace drawing

// The path of a helper program that lies beside the program's executable.
QString programBeside(const char* name);

// The most memory a process has held (its peak resident size since the last reset), in
// kilobytes; 0 when it cannot be read.
long peakKilobytesOf(qint64 pid);

// A helper program started with one end of a new packet socket as its descriptor number as, and
// no other descriptor of the program's beyond the standard ones, whether opened close-on-exec or
// not; its signal mask empty. OwnProcessGroup puts it in a process group of its own;
// DefaultSignals gives it the default action of every signal, those the program ignores included.
enum HelperFlags { NoHelperFlags = 0, OwnProcessGroup = 1, DefaultSignals = 2 };
struct HelperStart {
    pid_t pid = 0;   // 0 when it could not be started
    int socket = -1; // the program's end, close-on-exec
    int error = 0;   // why it could not be started
};
HelperStart startHelper(const QByteArray& program, const char* name, int as, HelperFlags flags);

// Bytes copied into a memory file for the drawing process (and the reading check). The copy starts on a
// thread of its own as soon as the bytes are known (prepare()), so that the first drawing seldom waits for
// it; the memory of a file no longer needed is used again for the next one.
class DrawingBytes {
public:
    static std::shared_ptr<DrawingBytes> prepare(const QByteArray& bytes);
    ~DrawingBytes();
    DrawingBytes(const DrawingBytes&) = delete;
    DrawingBytes& operator=(const DrawingBytes&) = delete;

    qint64 size() const { return size_; }
    // The memory file, once the copy is done; -1 when it could not be made.
    int memoryFile() const;

private:
    explicit DrawingBytes(qint64 size) : size_(size) {}
    qint64 size_;
    mutable std::mutex mutex_;
    mutable std::thread copying_;
    int fd_ = -1; // written by the copying thread, read once it is joined
};

// The bytes of one document as the drawing process reads them: the stored bytes followed by the
// tail (an update section; may be empty), opened with the password.
class DrawingSource {
public:
    DrawingSource(std::shared_ptr<DrawingBytes> head, QByteArray tail, QByteArray password);
    ~DrawingSource();
    DrawingSource(const DrawingSource&) = delete;
    DrawingSource& operator=(const DrawingSource&) = delete;

    quint64 id() const { return id_; }
    const DrawingBytes& head() const { return *head_; }
    qint64 tailSize() const { return tail_.size(); }
    const QByteArray& password() const { return password_; }
    // The memory file holding the tail; -1 when there is none or it cannot be made.
    int tailFile() const;

private:
    quint64 id_;
    std::shared_ptr<DrawingBytes> head_;
    QByteArray tail_, password_;
    mutable std::mutex mutex_;
    mutable int tailFd_ = -1;
};

class DrawingProcess {
public:
    enum class Outcome {
        Drawn,     // the image is there
        Failed,    // the document or page cannot be drawn (not a PDF, locked, no such page)
        GivenUp,   // over the time limit: the process was ended
        Cancelled, // cancelled: the process was ended
        Died,      // the process died (memory limit, crash) or could not be started
    };
    struct Loaded {
        Outcome outcome = Outcome::Failed;
        int pageCount = 0;
    };
    // A drawing asked for together with a load, made while the program goes on with other work;
    // a drawing asked for later with the very same page, resolution, turns and part gets it.
    struct Ahead {
        int page = 1;
        double dpi = 0;
        int quarterTurns = 0;
        QRect part;
    };

    // The one drawing process of this program.
    static DrawingProcess& instance();

    // Starts the process unless it runs; returns at once.
    void start();
    // Ends the process and starts none again; drawings under way end at once.
    void stop();

    // Makes the process hold the document and tells how many pages poppler finds in it; with a
    // page ahead, the process then draws that page at once. A new document, and the program's
    // end, end a drawing ahead that is still under way.
    Loaded load(const DrawingSource& source, int timeLimitMs, const Ahead* ahead = nullptr);
    // Draws the part of the turned page image (pixels at the resolution) of the document. Ends
    // early, ending the process, once *cancel (may be null) becomes true or the time limit passes.
    Outcome draw(const DrawingSource& source, int page, double dpi, int quarterTurns, const QRect& part,
                 const std::atomic<bool>* cancel, int timeLimitMs, QImage* image);

    // The running process's id, 0 when none; and the most memory it has held, in kilobytes.
    qint64 processId() const;
    long peakKilobytes() const;
    // How many processes were started so far.
    int started() const { return started_.load(); }

private:
    DrawingProcess() = default;
    ~DrawingProcess();
    struct Exchange;
    bool ensureRunning();
    // A process that died or was ended (given up, cancelled) is replaced at once, so no opening
    // or drawing waits for one to start. Returns the outcome.
    Outcome replaceEnded(Outcome outcome);
    void startLocked();
    // Kills the running process and its group at once; it is still collected and closed by endLocked().
    void killLocked();
    void endLocked();
    // Ends the process and starts a fresh one unless stopped.
    void restartLocked();
    // Sends the request (with a job number of its own and up to three descriptors) and waits for
    // its answer; a process that died, or is ended because the time passed or the drawing was
    // cancelled, is closed here. Drawn stands for a done answer.
    Outcome ask(drawing::Request request, const QByteArray& extra, std::initializer_list<int> fds,
                const Exchange& exchange, drawing::Reply* reply);
    // Waits for the answer to a request already sent.
    Outcome answerTo(const drawing::Request& request, const Exchange& exchange, drawing::Reply* reply);
    Outcome holdDocument(const DrawingSource& source, const Exchange& exchange, int* pageCount,
                         const Ahead* ahead);
    // The memory file that drawings are made in, mapped here, of at least the bytes.
    bool ensureCanvas(size_t bytes);

    mutable std::mutex state_; // guards the fields below
    qint64 pid_ = 0;
    int socket_ = -1;
    quint64 held_ = 0; // the document the process holds
    qint64 processorMs_ = 0;
    bool stopped_ = false;
    std::timed_mutex busy_; // one exchange at a time; guards the canvas too
    int canvasFd_ = -1;
    void* canvasMap_ = nullptr;
    size_t canvasBytes_ = 0;
    // The drawing ahead still to be answered, if any; guarded by busy_.
    struct Pending {
        quint64 document = 0;
        quint64 job = 0;
        Ahead ahead;
    };
    std::optional<Pending> pending_;
    std::atomic<int> started_{0};
};

} // namespace kelvo
