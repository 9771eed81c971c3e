#pragma once
// The drawing process's document: poppler reading bytes that lie in memory.

#include <QByteArray>
#include <QImage>
#include <QRect>

#include <memory>

namespace Poppler {
class Document;
}
class QIODevice;

namespace kelvo::drawing {

class HeldDocument {
public:
    // Opens the bytes followed by the tail (either may be empty) with the password. A large
    // document is read where it lies (it must stay there while this lives), a small one copied.
    // isOpen() tells whether poppler could; isLocked() whether the password opened it.
    HeldDocument(const QByteArray& bytes, const QByteArray& tail, const QByteArray& password);
    ~HeldDocument();

    bool isOpen() const { return doc_ != nullptr; }
    bool isLocked() const { return locked_; }
    int pageCount() const;
    // Draws the part of the page (from 1) at the resolution, turned clockwise by the quarter
    // turns; a null image when the page cannot be drawn.
    QImage draw(int page, double dpi, int quarterTurns, const QRect& part) const;

private:
    std::unique_ptr<QIODevice> device_;
    std::unique_ptr<Poppler::Document> doc_;
    bool locked_ = false;
};

} // namespace kelvo::drawing
