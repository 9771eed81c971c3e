#pragma once
// A data module on fresh test databases and the context a sheet of the record window gets, with
// the HN box played by a string the test sets.

#include "data/datamodule.h"
#include "support/testdb.h"
#include "viewer/sheetcontext.h"

#include <QVariantList>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace kelvo::test {

struct SheetEnv {
    TestDatabases db;
    TDataModule1 dm;
    QString hn;
    int flgLoadSets = 0;

    SheetEnv() { db.connect(dm); }

    SheetContext context() {
        SheetContext c;
        c.dm = &dm;
        c.hn = [this] { return hn; };
        c.setFlgLoad = [this] { ++flgLoadSets; };
        return c;
    }

    // Puts an HN in the box and loads its visit list, as a search does.
    void search(const QString& text) {
        hn = text;
        dm.QryOPD->close();
        dm.QryOPD->setParam("hn", text);
        dm.QryOPD->open();
    }

    // Logs a HOSxP user in on this workstation (an empty name: nobody).
    void login(const QString& loginname) {
        if (!loginname.isEmpty())
            his("insert into onlineuser (kskloginname, servername) values (?, 'WS-TEST')", {loginname});
        dm.QryOnlineUser->close();
        dm.QryOnlineUser->setParam("compname", "WS-TEST");
        dm.QryOnlineUser->open();
    }

    void his(const QString& sql, const QVariantList& values = {}) {
        TestDatabases::exec(db.his(), sql, values);
    }
    void pdf(const QString& sql, const QVariantList& values = {}) {
        TestDatabases::exec(db.pdf(), sql, values);
    }

    // The pin and mark tables, as the launcher creates them.
    void createMarkTable() { dm.CheckTable(); }

    void patient(const QString& hn) {
        his("insert into patient (hn, pname, fname, lname) values (?, 'นาย', 'ทดสอบ', 'ระบบ')", {hn});
    }

    void visit(const QString& vn, const QString& hn, const QString& date, const QString& time = "09:00:00") {
        his("insert into ovst (vn, hn, vstdate, vsttime) values (?, ?, ?, ?)", {vn, hn, date, time});
    }
};

} // namespace kelvo::test
