// Times the laboratory sheet's pivot (QryLabCheck, then QryLab) for one patient.
//   bench_labpivot HOST PORT USER PASSWORD HOSXP_DB HN [RUNS]
#include "data/datamodule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace kelvo;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // args[0] is the program's own path, so fewer than seven entries means HN or an earlier
    // argument is missing. Exit code 2 marks a usage error, apart from 1 for a failure while
    // running.
    if (args.size() < 7) {
        std::fprintf(stderr, "usage: bench_labpivot HOST PORT USER PASSWORD HOSXP_DB HN [RUNS]\n");
        return 2;
    }
    TDataModule1 dm;
    dm.Conn_HIS->Server = args[1];
    dm.Conn_HIS->Port = args[2].toInt();
    dm.Conn_HIS->Username = args[3];
    dm.Conn_HIS->Password = args[4];
    dm.Conn_HIS->Database = args[5];
    const QString hn = args[6];
    // RUNS defaults to 5 when it is not given. Text that is not a number converts to 0, and the
    // loop then runs no times.
    const int runs = args.size() > 7 ? args[7].toInt() : 5;
    try {
        // The connection is made once, before the loop, so no run's figures include connecting.
        // Any std::exception from here on ends the program with code 1.
        dm.Conn_HIS->setConnected(true);
        for (int i = 0; i < runs; ++i) {
            QElapsedTimer t;
            t.start();
            // The timer starts before this close, so closing QryLabCheck counts toward the check
            // figure.
            dm.QryLabCheck->close();
            dm.QryLabCheck->setParam(QStringLiteral("hn"), hn);
            dm.QryLabCheck->open();
            // The pivot figure is the total elapsed time minus this value, so the two figures add
            // up to the whole run.
            const qint64 check = t.elapsed();
            dm.QryLab->close();
            dm.QryLab->setParam(QStringLiteral("hn"), hn);
            // The group parameter is %, which the printed line reports as any group.
            dm.QryLab->setParam(QStringLiteral("group"), QStringLiteral("%"));
            dm.QryLab->open();
            std::printf("run %d: check %lld ms, pivot %lld ms, %d items, %d items with a usable result in "
                        "any group\n",
                        i + 1, static_cast<long long>(check), static_cast<long long>(t.elapsed() - check),
                        dm.QryLab->recordCount(), dm.QryLabCheck->recordCount());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
