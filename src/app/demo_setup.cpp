// Prepares a workstation for the demo hospital: writes the settings file (passwords enciphered
// as the program stores them) that points at the demo databases, and puts the "no scan"
// placeholder into the work folder, the program's current directory.
//
//   kelvo_demo_setup --host H --port P --user U --password W --his-db D1 --pdf-db D2 --ini FILE --work DIR
#include "data/config.h"
#include "viewer/documentroad.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <cstdio>

int main(int argc, char** argv) {
    // Drawing the placeholder needs fonts, not a screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser p;
    const QStringList names = {"host", "port", "user", "password", "his-db", "pdf-db", "ini", "work"};
    for (const QString& n : names)
        p.addOption(QCommandLineOption(n, n, n));
    p.process(app);
    for (const QString& n : names) {
        if (!p.isSet(n)) {
            std::fprintf(stderr, "missing --%s\n", qPrintable(n));
            return 2;
        }
    }
    kelvo::SettingsFormValues v;
    v.DB_SERVER = p.value("host");
    v.DB_NAME = p.value("pdf-db");
    v.USERNAME = p.value("user");
    v.PASSWORD = p.value("password");
    v.DB_PORT = p.value("port");
    v.HIS_DB_SERVER = p.value("host");
    v.HIS_DB_NAME = p.value("his-db");
    v.HIS_USERNAME = p.value("user");
    v.HIS_PASSWORD = p.value("password");
    v.HIS_DB_PORT = p.value("port");
    v.HN_LENGTH = "9";
    v.VN_LENGTH = "12";
    v.Startup = 0;
    v.VisibleTab = kelvo::visibleTabValue({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    v.StartTab = "1";
    try {
        kelvo::writeConfig(p.value("ini"), v);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(p.value("ini")), e.what());
        return 1;
    }
    QDir().mkpath(p.value("work"));
    try {
        kelvo::writeNoScanPlaceholder(QDir(p.value("work")).filePath(kelvo::road::kNoScanFile));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot write the placeholder: %s\n", e.what());
        return 1;
    }
    return 0;
}
