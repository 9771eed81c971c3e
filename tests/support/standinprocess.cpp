/*
 * Starts a long sleep whose argv[0], and optionally whose kernel process name, are chosen by the
 * test. It blocks until the new command line is visible, and kills the process on destruction. It
 * also makes program names that differ per test process and per call.
 */
#include "support/standinprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

namespace kelvo::test {

StandInProcess::StandInProcess(const QString& argv0, const QString& processName) {
    QString program = QStandardPaths::findExecutable(QStringLiteral("sleep"));
    if (!processName.isEmpty()) {
        // The kernel takes the process name from the file name that is run, so a symlink named
        // processName gives the process that name.
        const QString link = dir_.filePath(processName);
        EXPECT_TRUE(QFile::link(program, link)) << link.toStdString();
        program = link;
    }
    // bash replaces itself with the program, so the pid stays and only argv[0] is ours.
    process_.start(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QStringLiteral("exec -a \"$0\" \"$1\" 600"), argv0, program});
    EXPECT_TRUE(process_.waitForStarted());
    // Wait until the exec has happened: the command line then starts with argv0.
    const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(process_.processId());
    // Arguments in /proc cmdline are separated by NUL bytes, so appending '\0' matches argv0 as
    // the whole first argument and not as a prefix of a longer one.
    const QByteArray wanted = argv0.toUtf8() + '\0';
    QDeadlineTimer deadline(30000);
    for (;;) {
        QFile f(cmdline);
        if (f.open(QIODevice::ReadOnly) && f.readAll().startsWith(wanted))
            break;
        if (deadline.hasExpired()) {
            ADD_FAILURE() << "stand-in process did not start as " << argv0.toStdString();
            break;
        }
        QThread::msleep(5);
    }
}

StandInProcess::~StandInProcess() {
    process_.kill();
    process_.waitForFinished();
}

QString uniqueProgramName(const QString& prefix, const QString& suffix) {
    // The atomic counter keeps concurrent calls distinct. The pid is taken modulo 100000 to keep
    // names short: prefix "hx", pid 123456, first call and suffix "d" give "hx234560d".
    static std::atomic<int> counter{0};
    return QStringLiteral("%1%2%3%4")
        .arg(prefix)
        .arg(QCoreApplication::applicationPid() % 100000)
        .arg(counter++)
        .arg(suffix);
}

} // namespace kelvo::test
