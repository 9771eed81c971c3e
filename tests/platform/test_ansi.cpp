// The ANSI code page, Windows-874: Thai and ASCII round trip, other characters become "?".
#include "platform/ansi.h"

#include <gtest/gtest.h>

namespace ansi = kelvo::ansi;

namespace {

TEST(Ansi, ConvertsToWindows874) {
    struct Case {
        QString text;
        QByteArray bytes;
    };
    const Case cases[] = {
        {QStringLiteral("db.local:3306"), "db.local:3306"},
        {QStringLiteral("กรุงเทพฯ"), "\xA1\xC3\xD8\xA7\xE0\xB7\xBE\xCF"},
        {QStringLiteral("๑๒๓ ฿"), "\xF1\xF2\xF3 \xDF"},
        {QStringLiteral("€…–"), "\x80\x85\x96"},
        {QStringLiteral("café"), "caf?"}, // not in the code page
        {QStringLiteral("中文"), "??"},
        {QStringLiteral("a😀b"), "a?b"},        // one character outside the BMP, one '?'
        {QString(QChar(0xD800)) + u'x', "?x"}, // lone surrogate
        {QString(), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ansi::fromUnicode(c.text), c.bytes) << c.text.toStdString();
        if (!c.bytes.contains('?')) {
            EXPECT_EQ(ansi::toUnicode(c.bytes), c.text) << c.text.toStdString();
        }
    }
}

TEST(Ansi, EveryByteRoundTrips) {
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = ansi::toUnicode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ansi::fromUnicode(text), all);
    // Defined bytes give their characters; undefined ones (0xDB) are kept in private use.
    EXPECT_EQ(text.at(0xA1), QChar(0x0E01));
    EXPECT_EQ(text.at(0xFB), QChar(0x0E5B));
    EXPECT_EQ(text.at(0xDB).unicode(), 0xF7DB);
}

} // namespace
