#pragma once
// A real running process with a chosen first command-line argument and, optionally, a chosen
// kernel process name (the name of the file it was started from). Stands in for a program such
// as the HOSxP client; killed when the object goes away.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace kelvo::test {

class StandInProcess {
public:
    // argv0: the first command-line argument; processName: the file name it is started from
    // (the kernel cuts it to 15 bytes), "sleep" when empty.
    explicit StandInProcess(const QString& argv0, const QString& processName = {});
    ~StandInProcess();
    StandInProcess(const StandInProcess&) = delete;
    StandInProcess& operator=(const StandInProcess&) = delete;

    qint64 pid() const { return process_.processId(); }

private:
    QTemporaryDir dir_;
    QProcess process_;
};

// A name nobody else runs: prefix, a number unique to this test process, suffix.
QString uniqueProgramName(const QString& prefix, const QString& suffix);

} // namespace kelvo::test
