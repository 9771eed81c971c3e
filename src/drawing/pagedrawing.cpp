#include "drawing/pagedrawing.h"

#include <QIODevice>

#include <poppler-qt6.h>

#include <cstring>

namespace kelvo::drawing {

namespace {

// Reads two byte arrays as one file, without joining them into a third.
class JoinedDevice : public QIODevice {
public:
    JoinedDevice(QByteArray head, QByteArray tail) : head_(std::move(head)), tail_(std::move(tail)) {}
    bool isSequential() const override { return false; }
    qint64 size() const override { return head_.size() + tail_.size(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        qint64 at = pos(), done = 0;
        while (done < maxSize && at < size()) {
            const QByteArray& part = at < head_.size() ? head_ : tail_;
            const qint64 offset = at < head_.size() ? at : at - head_.size();
            const qint64 n = std::min(maxSize - done, part.size() - offset);
            std::memcpy(data + done, part.constData() + offset, size_t(n));
            done += n;
            at += n;
        }
        return done;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray head_, tail_;
};

constexpr qsizetype kCopiedBelow = 2 * 1024 * 1024;

} // namespace

HeldDocument::HeldDocument(const QByteArray& bytes, const QByteArray& tail, const QByteArray& password) {
    if (bytes.size() + tail.size() <= kCopiedBelow) {
        // A small document opens faster from one copy in memory than through a device.
        QByteArray whole = bytes;
        whole.detach();
        whole += tail;
        doc_ = Poppler::Document::loadFromData(whole, password, password);
    } else {
        // A large one is read where it lies: copying it would cost more than reading it.
        device_ = std::make_unique<JoinedDevice>(bytes, tail);
        device_->open(QIODevice::ReadOnly);
        doc_ = Poppler::Document::load(device_.get(), password, password);
    }
    if (!doc_)
        return;
    locked_ = doc_->isLocked();
    doc_->setRenderHint(Poppler::Document::Antialiasing);
    doc_->setRenderHint(Poppler::Document::TextAntialiasing);
}

HeldDocument::~HeldDocument() = default;

int HeldDocument::pageCount() const {
    return doc_ && !locked_ ? doc_->numPages() : 0;
}

QImage HeldDocument::draw(int page, double dpi, int quarterTurns, const QRect& part) const {
    // A locked document's pages must not be asked for: poppler would crash.
    if (!doc_ || locked_ || page < 1 || page > doc_->numPages() || dpi <= 0 || part.isEmpty())
        return {};
    std::unique_ptr<Poppler::Page> p = doc_->page(page - 1);
    if (!p)
        return {};
    const auto rotation = static_cast<Poppler::Page::Rotation>(((quarterTurns % 4) + 4) % 4);
    return p->renderToImage(dpi, dpi, part.x(), part.y(), part.width(), part.height(), rotation);
}

} // namespace kelvo::drawing
