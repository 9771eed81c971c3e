// The password cipher: RC4 with indices restarted per call, SHA-1 key, Base64 text.
#include "platform/rc4cipher.h"

#include <gtest/gtest.h>

using kelvo::PasswordCipher;
using kelvo::Rc4;

namespace {

TEST(Rc4, FirstCallIsPlainRc4) {
    // Published RC4 test vectors.
    struct Case {
        QByteArray key, plain, cipherHex;
    };
    const Case cases[] = {
        {"Key", "Plaintext", "bbf316e8d940af0ad3"},
        {"Wiki", "pedia", "1021bf0420"},
        {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"},
    };
    for (const Case& c : cases) {
        Rc4 rc4(c.key);
        QByteArray bytes = c.plain;
        rc4.apply(bytes);
        EXPECT_EQ(bytes.toHex(), c.cipherHex) << c.key.constData();
    }
}

TEST(PasswordCipher, StoredTextsAreFixed) {
    // Computed independently; a change here would make every workstation's stored passwords
    // unreadable. The second value's keystream restarts i = j = 0 on the permutation that the
    // first value left.
    PasswordCipher cipher;
    EXPECT_EQ(cipher.encryptString(QStringLiteral("scan-secret")),
              QStringLiteral("tCu7jQ5PyAmMSdG/htGHruMrcO74mA=="));
    EXPECT_EQ(cipher.encryptString(QStringLiteral("รหัสผ่าน HIS")),
              QStringLiteral("tadeb5czqzKhZ42W5S7++QC8jcNK7eNc"));

    PasswordCipher reader;
    EXPECT_EQ(reader.decryptString(QStringLiteral("tCu7jQ5PyAmMSdG/htGHruMrcO74mA==")),
              QStringLiteral("scan-secret"));
    EXPECT_EQ(reader.decryptString(QStringLiteral("tadeb5czqzKhZ42W5S7++QC8jcNK7eNc")),
              QStringLiteral("รหัสผ่าน HIS"));
}

TEST(PasswordCipher, EmptyAndShortValuesLeaveTheCipherAsItWas) {
    const QString second = PasswordCipher().encryptString(QStringLiteral("only"));
    for (const QString& nothing :
         {QString(), QStringLiteral("QQ=="), QStringLiteral("QQ"), QStringLiteral("Q")}) {
        PasswordCipher cipher;
        EXPECT_EQ(cipher.decryptString(nothing), QString()) << nothing.toStdString();
        EXPECT_EQ(cipher.encryptString(QString()), QString());
        EXPECT_EQ(cipher.encryptString(QStringLiteral("only")), second) << nothing.toStdString();
    }
}

TEST(PasswordCipher, DecodesBase64InWholeGroups) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("QUJD"), "ABC"},
        {QStringLiteral("QUJDRA=="), "ABCD"},
        {QStringLiteral("QUJDREU="), "ABCDE"},
        {QStringLiteral("QUJDRA"), "ABC"}, // trailing incomplete group ignored
        {QStringLiteral("QUJDREU"), "ABC"},
        {QStringLiteral(""), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordCipher::fromBase64(c.text), c.bytes) << c.text.toStdString();

    // An odd last byte is dropped before deciphering: three bytes decipher as one code unit.
    PasswordCipher writer;
    const QByteArray two = PasswordCipher::fromBase64(writer.encryptString(QStringLiteral("Z")));
    PasswordCipher reader;
    EXPECT_EQ(reader.decryptString(PasswordCipher::toBase64(two + 'x')), QStringLiteral("Z"));
}

} // namespace
