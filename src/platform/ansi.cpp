#include "platform/ansi.h"

#include "platform/errors.h"

#include <QHash>

#include <array>
#include <iconv.h>

namespace kelvo::ansi {
namespace {

constexpr char16_t kUndefinedBase = 0xF700;
constexpr char kDefaultChar = '?';

// Windows-874 is a single-byte code page, so both directions are a table. glibc's iconv
// ("CP874") supplies the mapping of every defined byte once; the tables then serve all calls.
struct Tables {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, char> fromUnicode;

    Tables() {
        iconv_t cd = iconv_open("UTF-16LE", "CP874");
        if (cd == reinterpret_cast<iconv_t>(-1))
            throw Error(QStringLiteral("EEncodingError"),
                        QStringLiteral("The Windows-874 code page (CP874) is not available"));
        for (int b = 0; b < 256; ++b) {
            char in = char(b);
            unsigned char out[4] = {};
            char* src = &in;
            size_t srcLeft = 1;
            char* dst = reinterpret_cast<char*>(out);
            size_t dstLeft = sizeof out;
            const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
            iconv(cd, nullptr, nullptr, nullptr, nullptr); // back to the initial state
            const char16_t unit = char16_t(out[0] | (out[1] << 8));
            if (r == size_t(-1) || dstLeft != 2 || (unit >= 0xD800 && unit <= 0xDFFF))
                toUnicode[size_t(b)] = char16_t(kUndefinedBase + b);
            else
                toUnicode[size_t(b)] = unit;
        }
        iconv_close(cd);
        for (int b = 0; b < 256; ++b)
            fromUnicode.insert(toUnicode[size_t(b)], char(b));
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

} // namespace

QByteArray fromUnicode(const QString& text) {
    const Tables& t = tables();
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t unit = text.at(i).unicode();
        if (QChar::isHighSurrogate(unit) && i + 1 < text.size() &&
            QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            // Outside the Basic Multilingual Plane: never in the code page; one character, one '?'.
            ++i;
            out.append(kDefaultChar);
            continue;
        }
        if (unit < 0x80) {
            out.append(char(unit));
            continue;
        }
        const auto it = t.fromUnicode.constFind(unit);
        out.append(it == t.fromUnicode.cend() ? kDefaultChar : it.value());
    }
    return out;
}

QString toUnicode(const QByteArray& bytes) {
    const Tables& t = tables();
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        dst[i] = QChar(t.toUnicode[uchar(bytes.at(i))]);
    return out;
}

} // namespace kelvo::ansi
