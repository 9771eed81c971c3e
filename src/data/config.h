#pragma once
// The settings record: fixed-capacity 8-bit texts in the ANSI code page and one integer.

#include "platform/ansi.h"

#include <QByteArray>
#include <QString>

namespace kelvo {

// A text field of at most N bytes in the ANSI code page. Assigning converts and cuts silently.
template <int N> class ShortString {
public:
    ShortString() = default;
    ShortString(const QString& text) { *this = text; } // NOLINT: reads like the plain text it holds
    ShortString& operator=(const QString& text) {
        bytes_ = ansi::fromUnicode(text).left(N);
        return *this;
    }
    operator QString() const { return ansi::toUnicode(bytes_); } // NOLINT
    QString str() const { return ansi::toUnicode(bytes_); }
    const QByteArray& bytes() const { return bytes_; }
    bool operator==(const ShortString& o) const { return bytes_ == o.bytes_; }
    static constexpr int capacity = N;

private:
    QByteArray bytes_;
};

struct TConfig {
    ShortString<50> DB_SERVER;
    ShortString<50> DB_NAME;
    ShortString<50> USERNAME;
    ShortString<50> PASSWORD;
    ShortString<50> DB_PORT;
    ShortString<50> HIS_DB_SERVER;
    ShortString<50> HIS_DB_NAME;
    ShortString<50> HIS_USERNAME;
    ShortString<50> HIS_PASSWORD;
    ShortString<50> HIS_DB_PORT;
    ShortString<2> HN_LENGTH;
    ShortString<2> VN_LENGTH;
    ShortString<50> Chk_VisibleTab;
    ShortString<50> Chk_StartTab;
    qint32 CheckStartup = 0;
};

} // namespace kelvo
