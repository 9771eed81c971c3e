#pragma once
// Errors raised by the system's own layers. Each carries the name of its class, because the
// error reports that the record window shows are "class name + area label + message".

#include <QString>
#include <stdexcept>

namespace kelvo {

class Error : public std::runtime_error {
public:
    Error(const QString& className, const QString& message)
        : std::runtime_error(message.toStdString()), className_(className), message_(message) {}
    const QString& className() const { return className_; }
    const QString& message() const { return message_; }

private:
    QString className_;
    QString message_;
};

// A statement or connection refused by the database server or its client library.
class DatabaseError : public Error {
public:
    explicit DatabaseError(const QString& message, int nativeCode = 0)
        : Error(QStringLiteral("EDatabaseError"), message), nativeCode_(nativeCode) {}
    int nativeCode() const { return nativeCode_; }

private:
    int nativeCode_;
};

// A text that does not convert to the number or date asked for.
class ConvertError : public Error {
public:
    explicit ConvertError(const QString& message) : Error(QStringLiteral("EConvertError"), message) {}
};

// A file that cannot be read, written or deleted.
class FileError : public Error {
public:
    explicit FileError(const QString& message) : Error(QStringLiteral("EFileError"), message) {}
};

// Text of any exception for the default error box.
QString errorText(const std::exception& e);
// Class name of any exception for error reports ("Exception" for foreign ones).
QString errorClassName(const std::exception& e);

} // namespace kelvo
