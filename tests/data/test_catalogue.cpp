// Runs every query of the catalogue against databases made from the fixtures and filled with the
// demo hospital, so a typo in an SQL text or a table the fixtures lack shows at once.
#include "data/datamodule.h"
#include "support/testdb.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::TestDatabases;

namespace {

// Sample values for every parameter name the catalogue uses (case-insensitive).
QVariant sampleValue(const QString& name) {
    const QString n = name.toLower();
    if (n == "hn")
        return "000012345";
    if (n == "vn")
        return "691125091012";
    if (n == "an")
        return "690000101";
    if (n == "idate")
        return QDateTime::currentDateTime();
    if (n == "doctype" || n == "group")
        return "1";
    if (n == "loginname" || n == "username")
        return "demo";
    if (n == "rightname")
        return "%";
    return "x";
}

// Queries whose text is set by the code before each run.
const QStringList kTextSetAtRun = {"QryExecute", "QryPDFExecute", "QryPDFOPD", "QryPDFIPD"};

} // namespace

TEST(Catalogue, EveryQueryRunsOnTheFixtureDatabases) {
    TestDatabases db({"../../scripts/demo-hosxp.sql"}, {"../../scripts/demo-scan.sql"});
    TDataModule1 dm;
    db.connect(dm);
    for (SqlQuery* q : dm.queries()) {
        SCOPED_TRACE(q->objectName().toStdString());
        if (kTextSetAtRun.contains(q->objectName()))
            continue;
        const QString sql = q->sql().trimmed();
        EXPECT_FALSE(sql.isEmpty()) << "no SQL text";
        if (sql.isEmpty())
            continue;
        for (const QString& p : q->paramNames())
            q->setParam(p, sampleValue(p));
        try {
            if (sql.startsWith("select", Qt::CaseInsensitive) ||
                sql.startsWith("(select", Qt::CaseInsensitive))
                q->open();
            else if (!sql.startsWith("alter", Qt::CaseInsensitive)) // changes the fixture's layout
                q->execSql();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what() << "\n" << sql.toStdString();
        }
        q->close();
    }
}
