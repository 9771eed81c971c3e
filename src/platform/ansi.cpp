#include "platform/ansi.h"

#include <QList>

#include <cerrno>
#include <iconv.h>

namespace kelvo::ansi {
namespace {

// Converts with iconv, replacing every sequence it cannot convert by one '?' (the code page's
// default character) and going on.
QByteArray convert(const char* to, const char* from, const QByteArray& in, int unitSize,
                   const QByteArray& bad) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    QByteArray out;
    out.reserve(in.size() * 2);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char buf[256];
    while (srcLeft > 0) {
        char* dst = buf;
        size_t dstLeft = sizeof buf;
        const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        out.append(buf, int(dst - buf));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or EINVAL: skip one input unit and put the replacement in its place.
            const size_t skip = qMin(size_t(unitSize), srcLeft);
            src += skip;
            srcLeft -= skip;
            out.append(bad);
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray fromUnicode(const QString& text) {
    // Walk by code point so a surrogate pair becomes one '?'.
    const QList<uint> ucs4 = text.toUcs4();
    const QByteArray utf32(reinterpret_cast<const char*>(ucs4.constData()), int(ucs4.size() * 4));
    return convert("CP874", "UTF-32LE", utf32, 4, QByteArrayLiteral("?"));
}

QString toUnicode(const QByteArray& bytes) {
    const QByteArray utf16 = convert("UTF-16LE", "CP874", bytes, 1, QByteArray("?\0", 2));
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(utf16.constData()), utf16.size() / 2);
}

} // namespace kelvo::ansi
