#pragma once
// The cipher of the passwords in the settings file: RC4 keyed with the 20-byte SHA-1 digest of a
// key string's UTF-16LE bytes, applied to the password's UTF-16LE bytes, stored as Base64.
//
// One cipher serves the passwords of one read or write in turn. Every call restarts the RC4
// output indices i and j at 0 but keeps the permutation that the previous call left, so a value
// can only be deciphered by a cipher that has seen the same earlier values in the same order.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace kelvo {

// RC4 whose output step restarts i = j = 0 at each call and keeps the permutation between calls.
class Rc4 {
public:
    explicit Rc4(const QByteArray& key);
    // XORs the bytes in place with the keystream.
    void apply(QByteArray& bytes);

private:
    std::array<std::uint8_t, 256> state_{};
};

class PasswordCipher {
public:
    // The key string that the settings file's passwords are enciphered with.
    static QString defaultKeyString();

    explicit PasswordCipher(const QString& keyString = defaultKeyString());

    // The empty text gives the empty value and leaves the cipher as it was.
    QString encryptString(const QString& plain);
    // Base64 in groups of four characters (a trailing incomplete group is ignored); the decoded
    // bytes taken in pairs (an odd last byte is dropped) as UTF-16LE. Fewer than two decoded
    // bytes give the empty text and leave the cipher as it was. Characters outside the Base64
    // alphabet count as zero bits.
    QString decryptString(const QString& stored);

    // Standard Base64 (with "=" padding, no line breaks) and the group-of-four decoder above.
    static QString toBase64(const QByteArray& bytes);
    static QByteArray fromBase64(const QString& text);

private:
    Rc4 rc4_;
};

} // namespace kelvo
