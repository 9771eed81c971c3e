// Times the record window's patient search (Load_Data: patient header, search audit row and the
// visit list of a patient with 200 visits) and the load of one visit (Load_Visit: seven detail
// queries and the allergy list) on a HOSxP-sized database, against the same statements run
// through the mariadb command-line client. Prints figures only.
//
// The database (one character set throughout, as on a site): 100,000 patients, 1,000,000 visits, each with
// its vn_stat, screening, screening staff, diagnosis and order row, chronic-clinic and emergency rows for
// some, laboratory orders for every tenth visit; the keys these queries join and filter on carry the indexes
// of the fixture schema. It is generated once into kelvo_bench_his / kelvo_bench_scan and reused
// (--regenerate builds it again).
//
// Usage: bench_record [--regenerate] [--iterations N] [--rounds R]; BENCH_DETAIL=1 adds a per-statement
// breakdown. Each round times N window loads and 3 N (at least 100) client runs of the same statements
// in one client process; the table holds the medians over the rounds.
// Server: KELVO_BENCH_DB_HOST/PORT/USER/PASSWORD, else KELVO_TEST_DB_HOST/PORT/USER/PASSWORD.
#include "benchserver.h"
#include "data/datamodule.h"
#include "platform/dialogs.h"
#if __has_include("platform/querybatch.h")
#include "platform/querybatch.h"
// Defined only when the batch header exists, so the one-round-trip figures in the detail section
// are compiled only then.
#define KELVO_HAS_QUERY_BATCH 1
#endif
#include "platform/sqlquery.h"
#include "platform/widgets/application.h"
#include "viewer/mainform.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>

using namespace kelvo;
using namespace kelvo::bench;

namespace {

const QString kHis = QStringLiteral("kelvo_bench_his");
const QString kScan = QStringLiteral("kelvo_bench_scan");
// The visit generator gives this hn to seq 1 to 200. It spreads every other visit over
// lpad(2+seq%99999), which runs from 2 to 100000 and never reaches 1, so this patient has exactly
// 200 visits.
const QString kHn = QStringLiteral("000000001");    // the patient with 200 visits
// For seq 200 or less the visit date is the base date minus seq*7 days, so seq 1, with the fewest
// days taken off, is the newest visit.
const QString kVn = QStringLiteral("000000000001"); // that patient's newest visit

// Runs a script through the command-line client; returns the wall time in milliseconds.
double runClient(const Server& s, const QString& db, const QString& scriptFile) {
    // The timer starts before the process starts, so the figure includes client start-up,
    // connection and every statement in the script. Rows go to the null device and are not
    // collected. The wait has no time limit, and a non-zero exit becomes an exception carrying the
    // client's error output.
    QProcess p;
    p.setStandardInputFile(scriptFile);
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mariadb"), clientArgs(s, db));
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        throw std::runtime_error(("mariadb client failed: " + p.readAllStandardError()).toStdString());
    return t.nsecsElapsed() / 1e6;
}

// generate creates bench_done as its last step, so the table marks a finished generation. An
// interrupted run lacks it and the data is built again.
bool benchDataPresent(const Server& s) {
    QSqlDatabase c = openDatabase(s, QString());
    QSqlQuery q(c);
    // A failed query, or no row, counts as no data.
    if (!q.exec(QStringLiteral("select count(*) from information_schema.TABLES where TABLE_SCHEMA = '%1' "
                               "and TABLE_NAME = 'bench_done'")
                    .arg(kHis)) ||
        !q.next())
        return false;
    return q.value(0).toInt() == 1;
}

// Runs one generation statement and prints its wall time in seconds. The flush shows progress
// while the long inserts run.
void step(const char* what, QSqlDatabase db, const QString& sql) {
    QElapsedTimer t;
    t.start();
    exec(db, sql);
    std::printf("  %-44s %8.1f s\n", what, t.nsecsElapsed() / 1e9);
    std::fflush(stdout);
}

// Drops and recreates both databases and loads the fixture schemas through the client. It then
// fills the tables with set-based inserts drawn from MariaDB's sequence tables seq_M_to_N, which
// give the rows M to N.
void generate(const Server& s) {
    std::printf("Generating the benchmark database (once)...\n");
    QSqlDatabase root = openDatabase(s, QString());
    for (const QString& db : {kHis, kScan}) {
        exec(root, QStringLiteral("drop database if exists `%1`").arg(db));
        exec(root, QStringLiteral("create database `%1` character set utf8mb4").arg(db));
    }
    const QString fixtures = sourceRoot() + QStringLiteral("/tests/fixtures/");
    QTemporaryDir tmp;
    // The fixture files go through the command-line client, which runs a whole multi-statement
    // file.
    runClient(s, kHis, fixtures + QStringLiteral("hosxp.sql"));
    runClient(s, kScan, fixtures + QStringLiteral("scan.sql"));

    QSqlDatabase h = openDatabase(s, kHis);
    // A site keeps its tables in one character set. The fixture mixes tis620 (patient, doctor,
    // users) with utf8mb4, and a join across the two cannot use the index of the other side:
    // the visit list would scan every patient once per visit.
    for (const char* table : {"patient", "doctor", "opduser", "drugusage"})
        exec(h, QStringLiteral("alter table %1 convert to character set utf8mb4").arg(QLatin1String(table)));
    // pttype '10' and hospcode '99901' are the values every patient and visit below receives.
    exec(h, "insert into pttype (pttype, name) values ('10','บัตรทอง'),('20','ข้าราชการ'),('30','ประกันสังคม')");
    exec(h, "insert into hospcode (hospcode, name, hosptype) values ('99901','นาดีสุข','โรงพยาบาลชุมชน')");
    exec(h, "insert into visit_type (visit_type, visit_type_name) values ('I','ในเวลา'),('O','นอกเวลา')");
    exec(h, "insert into spclty (spclty, name) values ('01','อายุรกรรม'),('02','ศัลยกรรม'),('05','ER')");
    exec(h, "insert into occupation (occupation, name) values ('001','เกษตรกร'),('002','ค้าขาย')");
    exec(h, "insert into marrystatus (code, name) values ('1','โสด'),('2','สมรส')");
    // Inserts 50 doctors, D000 to D049: the codes that visits get from concat('D',
    // lpad(seq%50,3,'0')). For example, seq 51 gives D001.
    exec(h, "insert into doctor (code, name) select concat('D', lpad(seq,3,'0')), concat('นพ.แพทย์ ', seq) "
            "from seq_0_to_49");
    // Inserts 50 users, u0 to u49: the values that visits' staff and screen_doctor rows get from
    // seq%50.
    exec(h, "insert into opduser (loginname, name) select concat('u', seq), concat('เจ้าหน้าที่ ', seq) "
            "from seq_0_to_49");
    // Inserts codes E100 to E199, the same form that vn_stat.pdx and ovstdiag.icd10 build from
    // vn%100.
    exec(h, "insert into icd101 (code, name) select concat('E1', lpad(seq,2,'0')), concat('Diagnosis ', seq) "
            "from seq_0_to_99");
    exec(h, "insert into diagtype (diagtype, name) values ('1','Principal Diagnosis'),('2','Co-morbidity')");
    // Inserts items 1000000 to 1000499, which order lines reach through vn%500.
    exec(h, "insert into s_drugitems (icode, name, strength, units) select concat('1', lpad(seq,6,'0')), "
            "concat('Drug ', seq), '500 mg', 'เม็ด' from seq_0_to_499");
    exec(h, "insert into drugusage (drugusage, name1, name2, name3) values "
            "('U1','รับประทานครั้งละ 1 เม็ด','วันละ 2 ครั้ง','หลังอาหาร')");
    // Inserts lab items 1 to 40. Generated orders use items 1 to 5, and the shown visit adds items
    // 6 to 25.
    exec(h, "insert into lab_items (lab_items_code, lab_items_name, lab_items_unit, lab_items_normal_value, "
            "display_order) select seq, concat('Lab ', seq), 'mg/dL', '70-100', seq from seq_1_to_40");
    exec(h,
         "insert into er_oper_code (er_oper_code, name, icd9cm) values (1,'ทำแผล','9657'),(2,'ฉีดยา','9929')");

    // hn is seq padded to nine digits. Every seventh patient has an allergy text and every fifth
    // has a clinic.
    step(
        "100,000 patients", h,
        "insert into patient (hn, pname, fname, lname, cid, sex, birthday, marrystatus, occupation, hometel, "
        "pttype, drugallergy, clinic) select lpad(seq,9,'0'), if(seq%2,'นาย','นาง'), concat('ผู้ป่วย', seq), "
        "'ทดสอบ', lpad(seq,13,'3'), if(seq%2,'1','2'), date_sub('2000-01-01', interval seq%20000 day), "
        "1+seq%2, if(seq%2,'001','002'), '081-000-0000', '10', if(seq%7=0,'Penicillin',''), "
        "if(seq%5=0,'DM',null) from seq_1_to_100000");
    // vn is seq padded to twelve digits. Every fiftieth visit has an an, every twentieth is spclty
    // 05, and two in three are visit_type I. For example, seq 250 goes to hn 000000252.
    step("1,000,000 visits", h,
         "insert into ovst (vn, hn, an, vstdate, vsttime, doctor, hospmain, pttype, pttypeno, spclty, staff, "
         "command_doctor, visit_type, diag_text) select lpad(seq,12,'0'), "
         "if(seq<=200,'000000001',lpad(2+seq%99999,9,'0')), if(seq%50=0,lpad(seq,9,'0'),null), "
         "if(seq<=200,date_sub('2026-01-01', interval seq*7 day),date_sub('2026-01-01', interval seq%3650 "
         "day)), "
         "sec_to_time(28800+seq%30000), concat('D',lpad(seq%50,3,'0')), '99901', '10', 'UC', "
         "if(seq%20=0,'05','01'), concat('u',seq%50), null, if(seq%3,'I','O'), null from seq_1_to_1000000");
    // One row per visit, copied from ovst. cast(vn as unsigned)%100 turns the text vn back into a
    // number: vn 000000000137 gives pdx E137.
    step("vn_stat rows", h,
         "insert into vn_stat (vn, hn, vstdate, pdx, pttype, pttypeno, pttype_expire, hospmain) "
         "select vn, hn, vstdate, concat('E1',lpad(cast(vn as unsigned)%100,2,'0')), pttype, 'UC-1', "
         "'2027-09-30', '99901' from ovst");
    step(
        "screening rows", h,
        "insert into opdscreen (vn, hn, vstdate, bps, bpd, pulse, temperature, rr, bw, height, bmi, fbs, cc, "
        "hpi, pe, pe_heent, pe_heart, pe_lung, pe_ab, pe_ext, pe_neuro) select vn, hn, vstdate, 130, 80, 78, "
        "36.8, 20, 65, 165, 23.9, 110, 'มาตามนัด', 'ไม่มีอาการผิดปกติ', 'รู้สึกตัวดี', 'N','N','N','N','N','N' "
        "from ovst");
    step("screening staff rows", h,
         "insert into screen_doctor (vn, staff) select vn, concat('u', cast(vn as unsigned)%50) from ovst");
    // Only visits whose number is a multiple of 3 (3, 6, 9 and so on) get a chronic-clinic row.
    step("chronic-clinic rows (every third visit)", h,
         "insert into clinic_visit (vn, clinic, hn) select vn, '001', hn from ovst "
         "where cast(vn as unsigned)%3=0");
    step("emergency rows (every twentieth visit)", h,
         "insert into er_regist (vn, vstdate, oper_note) select vn, vstdate, 'note' from ovst "
         "where cast(vn as unsigned)%20=0");
    step("diagnosis rows", h,
         "insert into ovstdiag (vn, hn, icd10, diagtype, doctor) select vn, hn, "
         "concat('E1',lpad(cast(vn as unsigned)%100,2,'0')), '1', doctor from ovst");
    step(
        "order lines", h,
        "insert into opitemrece (vn, hn, icode, qty, unitprice, sum_price, rxdate, drugusage) select vn, hn, "
        "concat('1',lpad(cast(vn as unsigned)%500,6,'0')), 30, 1, 30, vstdate, 'U1' from ovst");
    // Each order is numbered by its visit's number. vn%10=1 picks visits 1, 11, 21 and so on, so
    // the shown visit 1 has order 1.
    step("lab orders (every tenth visit)", h,
         "insert into lab_head (lab_order_number, vn, hn, order_date) select cast(vn as unsigned), vn, hn, "
         "vstdate from ovst where cast(vn as unsigned)%10=1");
    // Joining each order with seq_1_to_5 gives five results, with item codes 1 to 5.
    step("lab results (five per order)", h,
         "insert into lab_order (lab_order_number, lab_items_code, lab_items_name_ref, lab_order_result, "
         "confirm) select h.lab_order_number, s.seq, 'Chem', '100', 'Y' from lab_head h join seq_1_to_5 s");

    // The visit that Load_Visit shows: a full record.
    exec(h, "insert into opitemrece (vn, hn, icode, qty, unitprice, sum_price, rxdate, drugusage) "
            "select '000000000001', '000000001', concat('1',lpad(seq,6,'0')), 30, 1, 30, '2025-12-25', 'U1' "
            "from seq_1_to_11");
    // Adds items 6 to 25 to order 1, so with the five generated results the shown visit has 25.
    // Its order lines are one generated plus eleven added, giving 12. These are the counts main
    // checks.
    exec(h, "insert into lab_order (lab_order_number, lab_items_code, lab_items_name_ref, lab_order_result, "
            "confirm) select 1, seq, 'Chem', '100', 'Y' from seq_6_to_25");
    // Adds two type-2 diagnoses beside the generated type-1 row.
    exec(h, "insert into ovstdiag (vn, hn, icd10, diagtype, doctor) values "
            "('000000000001','000000001','E110','2','D001'),('000000000001','000000001','E111','2','D001')");
    exec(h, "insert into er_regist_oper (vn, er_oper_code, doctor, begin_time, end_time, oper_cost) values "
            "('000000000001',1,'D001','08:30','08:45',100),('000000000001',2,'D001','08:50','08:55',50)");
    exec(h, "insert into dt_list (vn, hn, dental_note) values ('000000000001','000000001','ขูดหินปูน')");
    exec(h, "insert into opd_allergy (hn, agent) values ('000000001','Penicillin'),('000000001','Sulfa')");
    // The analysis runs after the bulk inserts so the optimizer's statistics match the final row
    // counts.
    step("statistics", h,
         "analyze table patient, ovst, vn_stat, opdscreen, screen_doctor, clinic_visit, "
         "er_regist, ovstdiag, opitemrece, lab_head, lab_order");
    exec(h, "create table bench_done (id int)");
}

// The statement text with its parameters written as literals, for the command-line client.
QString literalSql(const SqlQuery* q) {
    // parseNamedParameters gives the text with ? placeholders and the parameter names in order.
    // Each ? is swapped for the value of the next name, written as a quoted literal.
    const ParsedSql parsed = parseNamedParameters(q->sql());
    QString out;
    int next = 0;
    for (const QChar c : parsed.text) {
        // A ? beyond the last name is copied unchanged.
        if (c == QLatin1Char('?') && next < parsed.names.size()) {
            const QVariant v = q->param(parsed.names[next++]);
            // Date-times are written in the server's yyyy-MM-dd hh:mm:ss form; every other value
            // goes through QVariant::toString.
            QString text = v.typeId() == QMetaType::QDateTime
                               ? v.toDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                               : v.toString();
            // Single quotes are doubled inside the literal: a'b becomes 'a''b'.
            out +=
                QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
        } else {
            out += c;
        }
    }
    return out;
}

// Writes the statements in order, each ending in a semicolon and newline, and repeats the whole
// list times over. Three statements with times 100 give 300 lines.
QString writeScript(const QTemporaryDir& dir, const QString& name, const QStringList& statements, int times) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot write a script");
    for (int i = 0; i < times; ++i) {
        for (const QString& s : statements)
            f.write((s + QStringLiteral(";\n")).toUtf8());
    }
    return path;
}

// Three untimed calls come first so caches settle. The result is the mean wall time of iterations
// calls, in milliseconds.
template <class F> double perRun(int iterations, F&& f) {
    for (int i = 0; i < 3; ++i)
        f(); // warm up
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < iterations; ++i)
        f();
    return t.nsecsElapsed() / 1e6 / iterations;
}

} // namespace

int main(int argc, char** argv) {
    // Uses the offscreen platform when none is set, so the window can be built without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    Application app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const bool regenerate = args.contains(QStringLiteral("--regenerate"));
    const int itIndex = int(args.indexOf(QStringLiteral("--iterations")));
    // --iterations counts only when it comes after the program name and has a value after it; the
    // default is 30.
    const int iterations = itIndex > 0 && itIndex + 1 < args.size() ? args[itIndex + 1].toInt() : 30;
    const int roundIndex = int(args.indexOf(QStringLiteral("--rounds")));
    // --rounds follows the same rule, with a default of 15.
    const int rounds = roundIndex > 0 && roundIndex + 1 < args.size() ? args[roundIndex + 1].toInt() : 15;
    try {
        const Server s = serverFromEnv();
        // Generation inserts millions of rows, so it runs only when asked for or when no finished
        // data set exists.
        if (regenerate || !benchDataPresent(s))
            generate(s);

        int boxes = 0;
        // Dialog requests are counted, not shown, so a failing load cannot block on a box. A
        // non-zero count stops the benchmark.
        dialogs::setHandler([&boxes](const dialogs::Request&) {
            ++boxes;
            return dialogs::Answer{};
        });
        TDataModule1 dm;
        // The global DataModule1 points at this stack object and is cleared before dm is destroyed
        // at the end of the try block.
        DataModule1 = &dm;
        for (Connection* c : {dm.Conn_HIS, dm.Conn_PDF}) {
            c->Server = s.host;
            c->Port = s.port;
            c->Username = s.user;
            c->Password = s.password;
        }
        dm.Conn_HIS->Database = kHis;
        dm.Conn_PDF->Database = kScan;
        dm.Conn_HIS->setConnected(true);
        dm.Conn_PDF->setConnected(true);
        // Nine matches the nine-digit hn that the generator writes.
        dm.AppConfig.HN_LENGTH = QStringLiteral("9");
        dm.hosxp_username = QStringLiteral("HOSxP bench");
        dm.hosxp_ipaddress = QStringLiteral("127.0.0.1");

        // The form is heap-allocated and deleted explicitly before the global data module pointer
        // is cleared.
        auto* form = new TMainForm;
        // As the clinician sees it: the visit record sheet on screen.
        form->TxtHN->setText(kHn);
        form->cxPageControl1->setCurrentIndex(TMainForm::PageEMR);
        form->cxPageControl1->show();

        // Checks that the window loads what the client is given, before anything is timed.
        form->Load_Data(kHn);
        // The expected values follow from generation: 200 visits for kHn, with vn 1, the newest,
        // on the first row.
        if (dm.QryOPD->recordCount() != 200 || dm.QryOPD->text(QStringLiteral("vn")) != kVn || boxes != 0)
            throw std::runtime_error("the search did not load the expected patient");
        // The expected counts are those of visit 1: 12 order lines and 25 lab results.
        form->Load_Visit(QString());
        if (dm.QryDrug->recordCount() != 12 || dm.QryTest->recordCount() != 25 || boxes != 0)
            throw std::runtime_error("the visit did not load the expected record");
        // Each query is opened alone, and the same statement is then run through a bare QSqlQuery
        // that reads every row. This separates the cost of the SqlQuery layer from the driver's.
        if (qEnvironmentVariableIsSet("BENCH_DETAIL")) {
            for (SqlQuery* q : {dm.QryPatient, dm.QryOPD, dm.QryOPDScreen, dm.QryDraw, dm.QryTest, dm.QryDent,
                                dm.QryDrug, dm.QryOper, dm.QryDiagText, dm.QryOpdAllergy}) {
                const double t = perRun(iterations, [&] { q->open(); });
                QSqlQuery raw(q->connection()->database());
                const ParsedSql parsed = parseNamedParameters(q->sql());
                const double r = perRun(iterations, [&] {
                    raw.prepare(parsed.text);
                    for (const QString& n : parsed.names)
                        raw.addBindValue(q->param(n));
                    raw.exec();
                    while (raw.next())
                        raw.value(0);
                });
                std::printf("  %-16s opened alone %.3f ms, QSqlQuery %.3f ms\n", qPrintable(q->objectName()),
                            t, r);
            }
#ifdef KELVO_HAS_QUERY_BATCH
            // The eight statements that Load_Visit reads, fetched together to time the round trip
            // with no display work.
            const QVector<SqlQuery*> visitQueries = {dm.QryOPDScreen, dm.QryDraw,      dm.QryTest,
                                                     dm.QryDent,      dm.QryDrug,      dm.QryOper,
                                                     dm.QryDiagText,  dm.QryOpdAllergy};
            const double fetched = perRun(iterations, [&] {
                QueryBatch batch(visitQueries);
                batch.fetch();
            });
            std::printf("  the visit's statements fetched in one round trip, nothing shown: %.3f ms\n",
                        fetched);
            const double searchFetched = perRun(iterations, [&] {
                QueryBatch batch({dm.QryPatient, dm.QryOPD});
                batch.fetch();
            });
            std::printf("  the search's two reads fetched in one round trip, nothing shown: %.3f ms\n",
                        searchFetched);
            // Times a single audit-row write, the search's third step, on its own.
            const double audit = perRun(iterations, [&] {
                dm.writeAuditRow(TDataModule1::AuditSide::OPD, QStringLiteral("Search"),
                                 QStringLiteral("bench"));
            });
            std::printf("  the Search row alone: %.3f ms\n", audit);
#endif
            // Hiding the form times the loads without drawing; showing it again lets the next
            // figure be compared with this one.
            form->hide();
            const double hidden = perRun(iterations, [&] { form->Load_Visit(QString()); });
            std::printf("  Load_Visit with the window hidden: %.3f ms\n", hidden);
            const double hiddenSearch = perRun(iterations, [&] { form->Load_Data(kHn); });
            std::printf("  Load_Data with the window hidden: %.3f ms\n", hiddenSearch);
            form->show();
            const double shownSearch = perRun(iterations, [&] { form->Load_Data(kHn); });
            std::printf("  Load_Data with the window shown: %.3f ms\n", shownSearch);
            // This reads the process's processor time, not wall time, so waiting on the server is
            // left out. The loops that follow have no warm-up.
            const auto cpuMs = [] {
                timespec t{};
                clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
                return t.tv_sec * 1000.0 + t.tv_nsec / 1e6;
            };
            const double cpu0 = cpuMs();
            for (int i = 0; i < iterations; ++i)
                form->Load_Data(kHn);
            const double cpu1 = cpuMs();
            for (int i = 0; i < iterations; ++i)
                form->Load_Visit(QString());
            std::printf("  processor time of this program: search %.3f ms, visit %.3f ms\n",
                        (cpu1 - cpu0) / iterations, (cpuMs() - cpu1) / iterations);
        }

        // The same statements through the command-line client, each sent on its own as the
        // client does, many times in one client run so that its start-up (measured apart and
        // taken off) is a small part of the time.
        QStringList searchSql = {literalSql(dm.QryPatient), literalSql(dm.QryOPDLog), literalSql(dm.QryOPD)};
        // The client scripts run in kHis, so the log table is qualified with the scan database's
        // name.
        searchSql[1].replace(QStringLiteral("tb_opd_logfile"), kScan + QStringLiteral(".tb_opd_logfile"));
        QStringList visitSql;
        for (SqlQuery* q : {dm.QryOPDScreen, dm.QryDraw, dm.QryTest, dm.QryDent, dm.QryDrug, dm.QryOper,
                            dm.QryDiagText, dm.QryOpdAllergy})
            visitSql << literalSql(q);
        // Uses at least 100 client repetitions: the default 30 iterations give 90, which is raised
        // to 100.
        const int clientIterations = std::max(100, iterations * 3);
        QTemporaryDir dir;
        // A one-statement script, run only to measure the client's start-up and connection.
        const QString none = writeScript(dir, QStringLiteral("none.sql"), {QStringLiteral("select 1")}, 1);
        const QString searchFile =
            writeScript(dir, QStringLiteral("search.sql"), searchSql, clientIterations);
        const QString visitFile = writeScript(dir, QStringLiteral("visit.sql"), visitSql, clientIterations);
        // One untimed run, so the first round does not meet cold server caches.
        runClient(s, kHis, searchFile); // warm up

        // Several rounds, each timing the window and then the client on the same work, so that
        // both meet the same load of the machine; the ratio is the median of the rounds' ratios.
        QVector<double> search, visit, clientSearch, clientVisit, startups, searchRatio, visitRatio;
        for (int round = 0; round < rounds; ++round) {
            QVector<double> starts;
            for (int i = 0; i < 3; ++i)
                starts << runClient(s, kHis, none);
            // Each round takes the median of three start-up runs off its own client times before
            // dividing by the repetitions. For example, 1500 ms minus 30 ms over 100 repetitions
            // gives 14.7 ms.
            const double startup = median(starts);
            startups << startup;
            search << perRun(iterations, [&] { form->Load_Data(kHn); });
            clientSearch << (runClient(s, kHis, searchFile) - startup) / clientIterations;
            visit << perRun(iterations, [&] { form->Load_Visit(QString()); });
            clientVisit << (runClient(s, kHis, visitFile) - startup) / clientIterations;
            // Each ratio pairs the window and client figures of the same round, so both were
            // measured under the same machine load.
            searchRatio << search.last() / clientSearch.last();
            visitRatio << visit.last() / clientVisit.last();
        }
        // Checked once after all rounds: any dialog raised during a timed load means the figures
        // include a failure.
        if (boxes != 0)
            throw std::runtime_error("a load reported a failure");

        std::printf("\nRecord window on %s: 100,000 patients, 1,000,000 visits; medians of %d rounds (ratio: "
                    "of the rounds' ratios), "
                    "%d window runs and %d client runs each\n",
                    qPrintable(kHis), rounds, iterations, clientIterations);
        std::printf("%-52s %10s %10s %7s\n", "", "window ms", "client ms", "ratio");
        std::printf("%-52s %10.2f %10.2f %7.2f\n", "search (Load_Data: header, audit row, 200 visits)",
                    median(search), median(clientSearch), median(searchRatio));
        std::printf("%-52s %10.2f %10.2f %7.2f\n", "visit (Load_Visit: 7 details + allergy list)",
                    median(visit), median(clientVisit), median(visitRatio));
        std::printf("(client start-up and connection, taken off: %.1f ms; window search %.2f-%.2f ms, "
                    "visit %.2f-%.2f ms over the rounds)\n",
                    median(startups), *std::min_element(search.begin(), search.end()),
                    *std::max_element(search.begin(), search.end()),
                    *std::min_element(visit.begin(), visit.end()),
                    *std::max_element(visit.begin(), visit.end()));
        // The form is deleted before the global pointer is cleared, while dm is still alive.
        delete form;
        DataModule1 = nullptr;
    } catch (const std::exception& e) {
        // Any failure, whether in generation, connection, checks or the client, ends the program
        // here with code 1.
        std::fprintf(stderr, "bench_record: %s\n", e.what());
        return 1;
    }
    return 0;
}
