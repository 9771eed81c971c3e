/*
 * Reads and writes the settings record as the INI file beside the executable. Two sets of defaults
 * for missing keys are each built once, on first use. readConfig takes every key from the SECURITY
 * or Option section through two small lambdas: plain texts are kept as the file's ANSI bytes, and
 * passwords are Base64 deciphered by one PasswordCipher. writeConfig mirrors this in the same key
 * order, enciphers both passwords and saves once at the end. visibleTabValue builds the stored
 * form of the visible-sheet ticks.
 */
#include "data/config.h"

#include "platform/inifile.h"
#include "platform/rc4cipher.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <algorithm>

namespace kelvo {
namespace {

// Every key except VisibleTab and StartTab lives in SECURITY.
const QByteArray kSecurity = QByteArrayLiteral("SECURITY");
const QByteArray kOption = QByteArrayLiteral("Option");

// Any field not set here, such as the servers, names, users and passwords, defaults to empty.
ConfigDefaults makeDataModuleDefaults() {
    ConfigDefaults d;
    d.DB_PORT = QStringLiteral("3306");
    d.HIS_DB_PORT = QStringLiteral("3306");
    d.Startup = 1;
    d.VisibleTab = QString::fromLatin1(kDefaultVisibleTab);
    d.StartTab = QStringLiteral("1");
    return d;
}

// No port or visible-sheet default, so a missing key reads as empty in the dialog.
ConfigDefaults makeSettingsDialogDefaults() {
    ConfigDefaults d;
    d.Startup = 0;
    d.StartTab = QStringLiteral("1");
    return d;
}

} // namespace

const ConfigDefaults& dataModuleDefaults() {
    // A function-local static is built on the first call only, thread-safely under C++11. Every
    // later call returns the same object.
    static const ConfigDefaults d = makeDataModuleDefaults();
    return d;
}

const ConfigDefaults& settingsDialogDefaults() {
    static const ConfigDefaults d = makeSettingsDialogDefaults();
    return d;
}

QString settingsFilePath() {
    return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("QRVNotify.ini"));
}

void readConfig(const QString& path, const ConfigDefaults& defaults, TConfig& config) {
    PasswordCipher cipher;
    // The open file lives for this one read.
    const IniFile MyINIApp(path);

    // The file's bytes are already in the ANSI code page: they go into the fields as they are.
    const auto text = [&](auto& field, const QByteArray& section, const char* key, const QString& def) {
        // The default is turned into ANSI bytes so that file and default values take the same
        // path. setBytes cuts to the field's capacity, so a HN_LENGTH of "123" is stored as "12".
        field.setBytes(MyINIApp.readString(section, key, ansi::fromUnicode(def)));
    };
    // Stored passwords are Base64 (ASCII); the deciphered text is converted into the field.
    const auto password = [&](auto& field, const char* key, const QString& def) {
        const QByteArray stored = MyINIApp.readString(kSecurity, key, ansi::fromUnicode(def));
        // fromLatin1 maps each byte to the same code point, so the ASCII Base64 text passes
        // through unchanged. A default password also goes through decryptString, so it must be
        // given in stored, enciphered form.
        field = cipher.decryptString(QString::fromLatin1(stored));
    };

    text(config.DB_SERVER, kSecurity, "DB_SERVER", defaults.DB_SERVER);
    text(config.DB_NAME, kSecurity, "DB_NAME", defaults.DB_NAME);
    text(config.USERNAME, kSecurity, "USERNAME", defaults.USERNAME);
    password(config.PASSWORD, "PASSWORD", defaults.PASSWORD);
    text(config.DB_PORT, kSecurity, "DB_PORT", defaults.DB_PORT);
    text(config.HIS_DB_SERVER, kSecurity, "HIS_DB_SERVER", defaults.HIS_DB_SERVER);
    text(config.HIS_DB_NAME, kSecurity, "HIS_DB_NAME", defaults.HIS_DB_NAME);
    text(config.HIS_USERNAME, kSecurity, "HIS_USERNAME", defaults.HIS_USERNAME);
    password(config.HIS_PASSWORD, "HIS_PASSWORD", defaults.HIS_PASSWORD);
    text(config.HIS_DB_PORT, kSecurity, "HIS_DB_PORT", defaults.HIS_DB_PORT);
    text(config.HN_LENGTH, kSecurity, "HN_LENGTH", defaults.HN_LENGTH);
    text(config.VN_LENGTH, kSecurity, "VN_LENGTH", defaults.VN_LENGTH);
    // Startup is the only integer key; it bypasses the ShortString fields.
    config.CheckStartup = MyINIApp.readInteger(kSecurity, "Startup", defaults.Startup);
    text(config.Chk_VisibleTab, kOption, "VisibleTab", defaults.VisibleTab);
    text(config.Chk_StartTab, kOption, "StartTab", defaults.StartTab);
}

void writeConfig(const QString& path, const SettingsFormValues& values) {
    PasswordCipher cipher;
    // The open file lives for this one write; nothing reaches the disk unless every key is set.
    IniFile MyINIApp(path);

    const auto text = [&](const QByteArray& section, const char* key, const QString& value) {
        MyINIApp.writeString(section, key, ansi::fromUnicode(value));
    };
    const auto password = [&](const char* key, const QString& plain) {
        // toLatin1 is the counterpart of the fromLatin1 used when reading, and keeps the Base64
        // text byte for byte.
        MyINIApp.writeString(kSecurity, key, cipher.encryptString(plain).toLatin1());
    };

    text(kSecurity, "DB_SERVER", values.DB_SERVER);
    text(kSecurity, "DB_NAME", values.DB_NAME);
    text(kSecurity, "USERNAME", values.USERNAME);
    password("PASSWORD", values.PASSWORD);
    text(kSecurity, "DB_PORT", values.DB_PORT);
    text(kSecurity, "HIS_DB_SERVER", values.HIS_DB_SERVER);
    text(kSecurity, "HIS_DB_NAME", values.HIS_DB_NAME);
    text(kSecurity, "HIS_USERNAME", values.HIS_USERNAME);
    password("HIS_PASSWORD", values.HIS_PASSWORD);
    text(kSecurity, "HIS_DB_PORT", values.HIS_DB_PORT);
    text(kSecurity, "HN_LENGTH", values.HN_LENGTH);
    text(kSecurity, "VN_LENGTH", values.VN_LENGTH);
    MyINIApp.writeInteger(kSecurity, "Startup", values.Startup);
    text(kOption, "VisibleTab", values.VisibleTab);
    text(kOption, "StartTab", values.StartTab);
    MyINIApp.save();
}

// The list is taken by value, so sorting leaves the caller's copy alone. For ticks {3,0,3,1},
// sorting gives {0,1,3,3}, removing duplicates gives {0,1,3}, and the result is ";0,1,3".
QString visibleTabValue(QList<int> tickedIndices) {
    std::sort(tickedIndices.begin(), tickedIndices.end());
    // std::unique removes only adjacent repeats, so it must come after the sort.
    tickedIndices.erase(std::unique(tickedIndices.begin(), tickedIndices.end()), tickedIndices.end());
    if (tickedIndices.isEmpty())
        return {};
    QStringList parts;
    for (int i : tickedIndices)
        parts << QString::number(i);
    return u';' + parts.join(u',');
}

} // namespace kelvo
