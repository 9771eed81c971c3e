#pragma once
// The settings record, and the settings file "QRVNotify.ini" that it is read from and written to.

#include "platform/ansi.h"

#include <QByteArray>
#include <QList>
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
    // Stores bytes that are already in the ANSI code page, cut to the capacity.
    void setBytes(const QByteArray& ansiBytes) { bytes_ = ansiBytes.left(N); }
    operator QString() const { return ansi::toUnicode(bytes_); } // NOLINT
    QString str() const { return ansi::toUnicode(bytes_); }
    const QByteArray& bytes() const { return bytes_; }
    bool operator==(const ShortString& o) const { return bytes_ == o.bytes_; }
    bool operator!=(const ShortString& o) const { return bytes_ != o.bytes_; }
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

// The values a reader gives to keys missing from the settings file, one per key.
struct ConfigDefaults {
    QString DB_SERVER;
    QString DB_NAME;
    QString USERNAME;
    QString PASSWORD;
    QString DB_PORT;
    QString HIS_DB_SERVER;
    QString HIS_DB_NAME;
    QString HIS_USERNAME;
    QString HIS_PASSWORD;
    QString HIS_DB_PORT;
    QString HN_LENGTH;
    QString VN_LENGTH;
    int Startup = 0;
    QString VisibleTab;
    QString StartTab;
};

// The data module's defaults: ports "3306", Startup 1, every sheet but the pathology sheet, start
// sheet "1", other texts empty.
const ConfigDefaults& dataModuleDefaults();
// The settings dialog's defaults: Startup 0, start sheet "1", every other text empty.
const ConfigDefaults& settingsDialogDefaults();

// The visible-sheet list of every sheet but the pathology sheet (index 11).
inline constexpr const char* kDefaultVisibleTab = ";0,1,2,3,4,5,6,7,8,9,10";

// "QRVNotify.ini" in the folder of the running executable (not the current directory).
QString settingsFilePath();

// Reads the settings file at path into config, every field, with the given defaults: missing
// keys (or a missing file) take their default, a key present with an empty value is empty.
// Both passwords are deciphered with one fresh cipher, PASSWORD first. Texts are cut to their
// field's capacity. A file that exists but cannot be read throws FileError (config unchanged).
void readConfig(const QString& path, const ConfigDefaults& defaults, TConfig& config);

// What the settings dialog's controls hold when it saves, each value as the control shows it.
struct SettingsFormValues {
    QString DB_SERVER;     // TxtHost
    QString DB_NAME;       // TxtDB
    QString USERNAME;      // TxtUser
    QString PASSWORD;      // TxtPass, plain
    QString DB_PORT;       // TxtPort
    QString HIS_DB_SERVER; // TxtHISHost
    QString HIS_DB_NAME;   // TxtHISDB
    QString HIS_USERNAME;  // TxtHISUser
    QString HIS_PASSWORD;  // TxtHISPass, plain
    QString HIS_DB_PORT;   // TxtHISPort
    QString HN_LENGTH;     // TxtHNLength's text
    QString VN_LENGTH;     // TxtVNLength's text
    int Startup = 0;       // ChkStartup: 1 ticked, 0 not
    QString VisibleTab;    // check group VisibleTab, see visibleTabValue()
    QString StartTab;      // radio group StartTab: "1" to "12", "" when none is chosen
};

// Writes every key to the settings file at path (created when missing) in the file's key order,
// values whole and untrimmed in the ANSI code page, both passwords enciphered with one fresh
// cipher, PASSWORD first. Other keys and sections of the file are kept. Throws FileError when
// the file cannot be written.
void writeConfig(const QString& path, const SettingsFormValues& values);

// The stored form of the ticked items of the visible-sheet check group: ";" and the 0-based
// indices in ascending order separated by commas; "" when none is ticked.
QString visibleTabValue(QList<int> tickedIndices);

} // namespace kelvo
