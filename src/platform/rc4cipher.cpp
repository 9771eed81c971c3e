/*
 * Enciphers stored passwords. Rc4 keeps a 256-entry permutation built by the RC4 key schedule and
 * XORs bytes with its keystream. PasswordCipher keys it with the SHA-1 digest of a key string's
 * UTF-16LE bytes, then converts text to UTF-16LE, ciphers it and writes Base64. Decrypting
 * reverses those steps. apply keeps the permutation between calls, so one cipher's values must be
 * read back in the order they were written.
 */
#include "platform/rc4cipher.h"

#include <QCryptographicHash>

#include <utility>

namespace kelvo {

Rc4::Rc4(const QByteArray& key) {
    for (int i = 0; i < 256; ++i)
        state_[size_t(i)] = std::uint8_t(i);
    // Returning here keeps the identity permutation and avoids a modulo by zero below.
    if (key.isEmpty())
        return;
    std::uint8_t j = 0;
    for (int i = 0; i < 256; ++i) {
        // The index wraps modulo 256 and the key repeats cyclically: with a 20-byte key, i = 25
        // uses key byte 5.
        j = std::uint8_t(j + state_[size_t(i)] + std::uint8_t(key.at(i % key.size())));
        std::swap(state_[size_t(i)], state_[j]);
    }
}

void Rc4::apply(QByteArray& bytes) {
    std::uint8_t i = 0;
    std::uint8_t j = 0;
    char* p = bytes.data();
    for (qsizetype n = 0; n < bytes.size(); ++n) {
        i = std::uint8_t(i + 1);
        j = std::uint8_t(j + state_[i]);
        std::swap(state_[i], state_[j]);
        // The keystream byte's index also wraps: state values 200 and 100 select state_[44].
        p[n] = char(std::uint8_t(p[n]) ^ state_[std::uint8_t(state_[i] + state_[j])]);
    }
}

namespace {

QByteArray utf16le(const QString& text) {
    QByteArray out;
    out.reserve(text.size() * 2);
    for (const QChar c : text) {
        // Low byte first; a character outside the basic plane is already two UTF-16 units and
        // gives four bytes.
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

QString fromUtf16le(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size() / 2);
    for (qsizetype n = 0; n + 1 < bytes.size(); n += 2)
        out.append(QChar(char16_t(std::uint8_t(bytes.at(n)) | (std::uint8_t(bytes.at(n + 1)) << 8))));
    return out;
}

QByteArray keyDigest(const QString& keyString) {
    return QCryptographicHash::hash(utf16le(keyString), QCryptographicHash::Sha1);
}

int base64Value(QChar c) {
    const char16_t u = c.unicode();
    if (u >= 'A' && u <= 'Z')
        return u - 'A';
    if (u >= 'a' && u <= 'z')
        return u - 'a' + 26;
    if (u >= '0' && u <= '9')
        return u - '0' + 52;
    if (u == '+')
        return 62;
    if (u == '/')
        return 63;
    return 0;
}

} // namespace

QString PasswordCipher::defaultKeyString() {
    return QStringLiteral("Kelvo/QRVNotify: connection passwords 5B1E");
}

PasswordCipher::PasswordCipher(const QString& keyString) : rc4_(keyDigest(keyString)) {}

QString PasswordCipher::encryptString(const QString& plain) {
    // Returning before apply leaves the permutation untouched, so the next value is ciphered as if
    // this one never existed.
    if (plain.isEmpty())
        return {};
    QByteArray bytes = utf16le(plain);
    rc4_.apply(bytes);
    return toBase64(bytes);
}

QString PasswordCipher::decryptString(const QString& stored) {
    QByteArray bytes = fromBase64(stored);
    // Rounds the length down to even, e.g. 5 bytes become 4, so that every pair forms one UTF-16
    // unit.
    bytes.truncate(bytes.size() & ~qsizetype(1));
    if (bytes.isEmpty())
        return {};
    rc4_.apply(bytes);
    return fromUtf16le(bytes);
}

QString PasswordCipher::toBase64(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

QByteArray PasswordCipher::fromBase64(const QString& text) {
    QByteArray out;
    out.reserve(text.size() / 4 * 3);
    // Only complete groups are read: for "QUJDRQ" the trailing "RQ" is ignored.
    for (qsizetype g = 0; g + 4 <= text.size(); g += 4) {
        const QChar c0 = text.at(g), c1 = text.at(g + 1), c2 = text.at(g + 2), c3 = text.at(g + 3);
        if (c0 == u'=' || c1 == u'=')
            break;
        const std::uint32_t bits = std::uint32_t(base64Value(c0)) << 18 |
                                   std::uint32_t(base64Value(c1)) << 12 |
                                   std::uint32_t(base64Value(c2)) << 6 | std::uint32_t(base64Value(c3));
        out.append(char(bits >> 16));
        // Example "QQ==": Q is 16, so bits = 0x400000 | 0x10000 = 0x410000, giving the single byte
        // 0x41.
        if (c2 == u'=')
            break; // one byte in a padded last group
        out.append(char((bits >> 8) & 0xFF));
        if (c3 == u'=')
            break; // two bytes in a padded last group
        out.append(char(bits & 0xFF));
    }
    return out;
}

} // namespace kelvo
