#include "drawing/pagedrawing.h"

#include <QBuffer>

#include <poppler-qt6.h>

namespace kelvo::drawing {

HeldDocument::HeldDocument(const QByteArray& bytes, const QByteArray& password)
    : device_(std::make_unique<QBuffer>()) {
    // Read where the bytes lie: poppler's own loading from data would copy them.
    device_->setData(bytes);
    device_->open(QIODevice::ReadOnly);
    doc_ = Poppler::Document::load(device_.get(), password, password);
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
