// The summary, laboratory and X-ray sheets and the PACS button against a real HOSxP database.
#include "platform/errors.h"
#include "support/scripteddialogs.h"
#include "viewer/diagsheet.h"
#include "viewer/labsheet.h"
#include "viewer/sheetenv.h"
#include "viewer/sheetformat.h"
#include "viewer/xraysheet.h"

#include <QPushButton>
#include <gtest/gtest.h>

using namespace kelvo;
using kelvo::test::ScriptedDialogs;
using kelvo::test::SheetEnv;

namespace {

// Collects the text of one field for every record, from row 0 to recordCount() - 1, in the query's
// own order, so whole columns can be compared with one expectation.
QStringList column(SqlQuery* q, const QString& field) {
    QStringList out;
    for (int r = 0; r < q->recordCount(); ++r)
        out << q->textAt(r, field);
    return out;
}

// Reads the captions of the nine result columns, which start at LabSheet::kFirstResultColumn and
// run to nine past it.
QStringList captions(LabSheet& sheet) {
    QStringList out;
    for (int k = 0; k < 9; ++k)
        out << sheet.GridLabList->caption(LabSheet::kFirstResultColumn + k);
    return out;
}

// One screening with its diagnosis on a date.
void screening(SheetEnv& env, const QString& vn, const QString& hn, const QString& date, const QVariant& pdx,
               const QVariant& dxDoctor) {
    // The visit row comes first. The screening gets the chief complaint "cc " plus the VN, and
    // vn_stat holds the principal diagnosis and its doctor, where an empty QVariant stands for no
    // diagnosis.
    env.visit(vn, hn, date);
    env.his("insert into opdscreen (vn, hn, vstdate, cc) values (?, ?, ?, ?)", {vn, hn, date, "cc " + vn});
    env.his("insert into vn_stat (vn, hn, vstdate, pdx, dx_doctor) values (?, ?, ?, ?, ?)",
            {vn, hn, date, pdx, dxDoctor});
}

} // namespace

// ---------------------------------------------------------------- summary

TEST(SummarySheet, RiskDiagnosisShownOnlyToTheDiagnosingUser) {
    SheetEnv env;
    env.his(
        "insert into icd101 (code, name) values ('B24', 'HIV disease'), ('F200', 'Paranoid schizophrenia'), "
        "('I10', 'Essential hypertension')");
    // B24 is listed once and F200 twice; the cases below expect only the single listing to count
    // as a risk code.
    env.his("insert into icd10_risk (icd10) values ('B24'), ('F200'), ('F200')");
    env.his("insert into doctor (code, name) values ('D1', 'Doctor One'), ('D2', 'Doctor Two'), ('D9', 'No "
            "user')");
    // Maps the logins doc1 and doc2 to doctor codes D1 and D2; D9 has a doctor row but no login.
    env.his("insert into opduser (loginname, name, doctorcode) values ('doc1', 'Doctor One', 'D1'), "
            "('doc2', 'Doctor Two', 'D2')");
    const QString hn = "000000101";
    screening(env, "V1", hn, "2024-01-05", "B24", "D1");            // risk, by doc1
    screening(env, "V2", hn, "2024-02-05", "B24", "D9");            // risk, doctor without a user record
    screening(env, "V3", hn, "2024-03-05", "F200", "D2");           // listed twice: no risk
    screening(env, "V4", hn, "2024-04-05", QVariant(), QVariant()); // no diagnosis
    screening(env, "V5", hn, "2024-05-05", "I10", "D2");
    // Runs the patient search that the sheets read their visits from.
    env.search(hn);

    struct Case {
        QString login;
        QStringList dates;
    };
    // Dates in the Buddhist era, newest first: doc1 also sees V1 (2024-01-05, 2024 + 543 = 2567)
    // because D1 is its own code, and nobody sees V2, whose doctor has no login.
    const Case cases[] = {
        {"doc1", {"05/05/2567", "05/04/2567", "05/03/2567", "05/01/2567"}},
        {"doc2", {"05/05/2567", "05/04/2567", "05/03/2567"}},
        {"", {"05/05/2567", "05/04/2567", "05/03/2567"}}, // nobody logged in on this workstation
    };
    for (const Case& c : cases) {
        // Only one user may be online per case, so the previous case's login is removed before the
        // next one is made.
        env.his("delete from onlineuser");
        env.login(c.login);
        // A fresh sheet per case, so each login's rows come from its own load.
        DiagSheet sheet(env.context());
        sheet.Load_Diag();
        // Streaming the login name makes a failing case show which user it was.
        EXPECT_EQ(column(env.dm.QryDiag, "vstdate"), c.dates) << c.login.toStdString();
    }
    // The diagnosis cell: code and name, empty without a code.
    EXPECT_EQ(column(env.dm.QryDiag, "dx"),
              QStringList({"I10 Essential hypertension", "", "F200 Paranoid schizophrenia"}));
}

TEST(SummarySheet, OneRowPerDateNewestFirstWithVitalSignTextsAndExamination) {
    SheetEnv env;
    env.login("demo");
    const QString hn = "000000102";
    env.visit("V1", hn, "2019-06-23");
    env.visit("V2", hn, "2562-07-01"); // stored already in the Buddhist era
    env.visit("V3", hn, "2020-01-10");
    // A second visit on the same date at 15:00, so that the two screenings of 2020-01-10 have to
    // fold into one row.
    env.visit("V4", hn, "2020-01-10", "15:00:00");
    // V1 carries every vital sign and examination field, with fractions chosen so the rounding
    // below can be checked.
    env.his(
        "insert into opdscreen (vn, hn, vstdate, temperature, pulse, rr, bps, bpd, bw, height, bmi, fbs, pe, "
        "pe_heent, pe_heent_text, pe_heart, pe_lung, pe_lung_text, pe_ab, pe_ext, pe_neuro) values "
        "('V1', ?, '2019-06-23', 37.26, 88.4, 20, 120.4, 80.6, 65.5, 170.2, 22.6, 101, 'ปกติ', "
        " 'N', 'no pallor', 'Y', 'A', 'crepitation', NULL, '', 'N')",
        {hn});
    // These three screenings have no measurements; they test the unit texts that are left when the
    // numbers are empty.
    env.his(
        "insert into opdscreen (vn, hn, vstdate) values ('V2', ?, '2562-07-01'), ('V3', ?, '2020-01-10'), "
        "('V4', ?, '2020-01-10')",
        {hn, hn, hn});
    env.search(hn);
    DiagSheet sheet(env.context());
    sheet.Load_Diag();
    SqlQuery* q = env.dm.QryDiag;
    // 2562 is left as stored, Gregorian years get 543; the two screenings of 10/01/2020 make one row.
    EXPECT_EQ(column(q, "vstdate"), QStringList({"01/07/2562", "10/01/2563", "23/06/2562"}));

    q->setRecNo(0); // nothing measured
    // The units stay even without a value, and a missing blood pressure becomes "-/-".
    EXPECT_EQ(q->text("temperature"), " c ");
    EXPECT_EQ(q->text("pulse"), "/min");
    EXPECT_EQ(q->text("bp"), "-/- mmHg");
    EXPECT_EQ(q->text("BW"), " Kg");
    EXPECT_EQ(q->text("HEIGHT"), " cm");
    EXPECT_EQ(q->text("BMI"), " ");
    EXPECT_EQ(q->text("dx"), "");

    // Rows are ordered by the stored date text, so '2562-07-01' sorts above both Gregorian dates
    // and V1 (2019-06-23) is row 2.
    q->setRecNo(2);
    // Temperature keeps one decimal: 37.26 becomes 37.3.
    EXPECT_EQ(q->text("temperature"), "37.3 c ");
    EXPECT_EQ(q->text("pulse"), "88/min");
    // Pressures are whole numbers: 120.4 rounds to 120 and 80.6 to 81.
    EXPECT_EQ(q->text("bp"), "120/81 mmHg");
    // 65.5 rounds up to 66, 170.2 rounds to 170 and the BMI 22.6 rounds to 23.
    EXPECT_EQ(q->text("BW"), "66 Kg");
    EXPECT_EQ(q->text("HEIGHT"), "170 cm");
    EXPECT_EQ(q->text("BMI"), "23 ");
    // The examination panel follows the grid's current row: "N" checks N, "Y" checks A, anything
    // else (null, empty) checks neither.
    struct Exam {
        QString caption;
        bool n, a;
        QString text;
    };
    const Exam exams[] = {{"HEENT", true, false, "no pallor"},
                          {"HEART", false, true, ""},
                          {"LUNG", false, false, "crepitation"},
                          {"AB", false, false, ""},
                          {"Ext", false, false, ""},
                          {"Neuro", true, false, ""}};
    // Each row is found by its caption, so the check does not depend on the order of the panel's
    // rows.
    for (const Exam& e : exams) {
        const auto& rows = sheet.examRows();
        const auto it =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.caption == e.caption; });
        ASSERT_NE(it, rows.end());
        EXPECT_EQ(it->normal->isChecked(), e.n) << e.caption.toStdString();
        EXPECT_EQ(it->abnormal->isChecked(), e.a) << e.caption.toStdString();
        EXPECT_EQ(it->text->text(), e.text) << e.caption.toStdString();
    }
    EXPECT_EQ(sheet.MemoPE->toPlainText(), "ปกติ");
    // Moving the query with setRecNo(2) also moves the grid's current index, and that move is what
    // fills the examination panel.
    EXPECT_EQ(sheet.GridDiaglist->currentIndex().row(), 2);

    // A patient without visits empties the sheet instead of leaving these rows.
    env.search("000000999");
    // A search for a patient with no visits is followed by a reload, so that rows left over from
    // the previous patient can be seen.
    sheet.Load_Diag();
    EXPECT_EQ(sheet.GridDiaglist->model()->rowCount(), 0);
    EXPECT_EQ(sheet.MemoPE->toPlainText(), "");
}

// ---------------------------------------------------------------- laboratory

namespace {

// Laboratory groups and items: 901 has no group; 5 is a group nobody uses.
void labCodes(SheetEnv& env) {
    // Three groups and four items: item 901 has a NULL group, and group 5 has no items.
    env.his("insert into lab_items_group (lab_items_group_code, lab_items_group_name) values "
            "(1, 'Chemistry'), (2, 'Hematology'), (5, 'Immunology')");
    env.his("insert into lab_items (lab_items_code, lab_items_name, lab_items_normal_value, lab_items_group) "
            "values "
            "(101, 'FBS', '70-110', 1), (102, 'Creatinine', '0.6-1.2', 1), (201, 'Hb', '12-16', 2), "
            "(901, 'No group', '', NULL)");
}

// Never reset, and pre-incremented before each use, so the first order is 1001 and every order
// number is distinct within the test run.
int orderNumber = 1000;

// One order on a date with results per item.
void labOrder(SheetEnv& env, const QString& hn, const QString& date,
              const QList<std::pair<int, QVariant>>& results) {
    const int number = ++orderNumber;
    env.his("insert into lab_head (lab_order_number, hn, order_date) values (?, ?, ?)", {number, hn, date});
    // One lab_order row per item; a QVariant() result is stored as a missing result.
    for (const auto& [item, result] : results)
        env.his("insert into lab_order (lab_order_number, lab_items_code, lab_order_result) values (?, ?, ?)",
                {number, item, result});
}

} // namespace

TEST(LabSheet, NineLatestDatesWithBuddhistCaptionsKeptWhenADateIsMissing) {
    SheetEnv env;
    labCodes(env);
    const QString a = "000000201";
    env.patient(a);
    env.visit("VA", a, "2024-01-01");
    // Eleven order dates, 2023-01-10 .. 2023-11-10; FBS on every one, Hb on the newest only.
    for (int m = 1; m <= 11; ++m) {
        // Zero-pads the month to two digits, so m = 3 gives "2023-03-10".
        const QString date = QString("2023-%1-10").arg(m, 2, 10, QChar('0'));
        // FBS result 90 + m, so the dates carry 91 through 101.
        QList<std::pair<int, QVariant>> results{{101, QString::number(90 + m)}};
        if (m == 11)
            results.append({201, "13.5"});
        labOrder(env, a, date, results);
    }
    // A second order on the newest date, holding only the ungrouped item; it must add neither a
    // column nor a row.
    labOrder(env, a, "2023-11-10", {{901, "ungrouped"}});
    const QString b = "000000202";
    env.patient(b);
    env.visit("VB", b, "2024-01-01");
    labOrder(env, b, "2022-06-23", {{102, "1.0"}});
    labOrder(env, b, "2022-05-01", {{102, "0.9"}});
    labOrder(env, b, "2021-12-31", {{102, "1.1"}, {101, "-"}});

    LabSheet sheet(env.context());
    // The locale is set before any load; until a load, the captions keep their placeholder names
    // d1 to d9.
    sheet.setLocale(QLocale(QLocale::English, QLocale::UnitedStates)); // M/d/yy: "/" separator
    EXPECT_EQ(captions(sheet), QStringList({"d1", "d2", "d3", "d4", "d5", "d6", "d7", "d8", "d9"}));

    env.search(a);
    sheet.Load_LabData("%");
    SqlQuery* q = env.dm.QryLab;
    EXPECT_EQ(column(q, "lab_items_name"), QStringList({"FBS", "Hb"})); // item 901 has no group
    // Only the nine newest of the eleven dates are shown, November down to March, each 2023 date
    // shown as 2566 with the locale's "/" separator.
    EXPECT_EQ(captions(sheet),
              QStringList({"10/11/2566", "10/10/2566", "10/09/2566", "10/08/2566", "10/07/2566", "10/06/2566",
                           "10/05/2566", "10/04/2566", "10/03/2566"}));
    q->setRecNo(0);
    // d1 holds November's 90 + 11 = 101 and d9 holds March's 90 + 3 = 93.
    EXPECT_EQ(q->text("d1"), "101");
    EXPECT_EQ(q->text("d9"), "93");
    q->setRecNo(1);
    EXPECT_EQ(q->text("d1"), "13.5");
    // Hb has a result on the newest date only, so the other date cells are NULL, not empty
    // strings.
    EXPECT_TRUE(q->value("d2").isNull());

    // Three dates fill three columns; the other six keep the captions of the patient before.
    // The "-" result of FBS does not make a row.
    env.search(b);
    // The new separator appears only on the columns that get a date; the six captions kept from
    // patient a still use "/".
    sheet.setLocale(QLocale(QLocale::German, QLocale::Germany)); // dd.MM.yy: "." separator
    sheet.Load_LabData("%");
    EXPECT_EQ(column(q, "lab_items_name"), QStringList({"Creatinine"}));
    EXPECT_EQ(captions(sheet),
              QStringList({"23.06.2565", "01.05.2565", "31.12.2564", "10/08/2566", "10/07/2566", "10/06/2566",
                           "10/05/2566", "10/04/2566", "10/03/2566"}));
    // d3 is 2021-12-31, 1.1, read from the oldest of the three orders; d4 has no date for this
    // patient.
    EXPECT_EQ(q->text("d3"), "1.1");
    EXPECT_TRUE(q->value("d4").isNull());
}

TEST(LabSheet, GroupFilterResetAndEmptyResults) {
    SheetEnv env;
    labCodes(env);
    const QString hn = "000000203";
    env.patient(hn);
    env.visit("V1", hn, "2024-01-01");
    labOrder(env, hn, "2023-03-01", {{101, "95"}, {102, "1.0"}, {201, "14"}});
    // Holds the boxes the sheet raises during the test, read back through errors(), messages() and
    // requests().
    ScriptedDialogs boxes;
    LabSheet sheet(env.context());
    env.search(hn);
    sheet.Load_LabData("%");
    // Groups 1, 2 and 5 are all listed, the unused Immunology among them, and none is chosen after
    // the load.
    EXPECT_EQ(sheet.CboLabGroup->count(), 3);
    EXPECT_EQ(sheet.CboLabGroup->currentIndex(), -1);

    // "กรอง" without a group: the default error box, nothing reloaded.
    const int rowsBefore = env.dm.QryLab->recordCount();
    sheet.BtnLabFilter->click();
    ASSERT_EQ(boxes.errors().size(), 1);
    // With no group chosen, the integer conversion of the box's text fails and its error text is
    // the one shown.
    EXPECT_TRUE(boxes.errors().first().contains("is not a valid integer value"));
    EXPECT_EQ(env.dm.QryLab->recordCount(), rowsBefore);
    // The failed filter leaves the query's group parameter at the "%" of the last load.
    EXPECT_EQ(env.dm.QryLab->param("group").toString(), "%");

    struct Case {
        QString group; // chosen in the box; empty: the reset button
        QStringList items;
    };
    // Items come back sorted by name; the unused Immunology group gives an empty grid, and the
    // reset brings back every grouped item.
    const Case cases[] = {{"Hematology", {"Hb"}},
                          {"Chemistry", {"Creatinine", "FBS"}},
                          {"Immunology", {}},
                          {"", {"Creatinine", "FBS", "Hb"}}};
    for (const Case& c : cases) {
        if (c.group.isEmpty()) {
            sheet.BtnLabResetFilter->click();
        } else {
            sheet.CboLabGroup->setCurrentText(c.group);
            sheet.BtnLabFilter->click();
        }
        EXPECT_EQ(column(env.dm.QryLab, "lab_items_name"), c.items) << c.group.toStdString();
    }
    // The reset keeps the box's choice, and so does the refresh of its list at every load.
    EXPECT_EQ(sheet.CboLabGroup->currentText(), "Immunology");
    // The valid filters and the reset raised no further error boxes.
    EXPECT_EQ(boxes.errors().size(), 1);

    // Only empty, "-" and missing results: an empty grid and the captions as they were.
    const QStringList before = captions(sheet);
    const QString empty = "000000204";
    env.patient(empty);
    env.visit("V2", empty, "2024-01-01");
    // An empty text, "-" and a NULL: the three kinds of result that are left out.
    labOrder(env, empty, "2024-02-02", {{101, ""}, {102, "-"}, {201, QVariant()}});
    env.search(empty);
    sheet.Load_LabData("%");
    EXPECT_EQ(env.dm.QryLab->recordCount(), 0);
    EXPECT_EQ(captions(sheet), before);

    // No visits: the grid is emptied and no query runs.
    env.search("000000999");
    sheet.Load_LabData("%");
    // For a patient with no visits the lab query is not run at all, which differs from the X-ray
    // sheet below.
    EXPECT_FALSE(env.dm.QryLab->active());
    EXPECT_EQ(sheet.GridLabList->model()->rowCount(), 0);
}

TEST(LabSheet, GroupCodesAreReadAs64BitIntegers) {
    SheetEnv env;
    // Widens both group columns to bigint, so that codes above the 32-bit range can be stored.
    env.his("alter table lab_items_group modify lab_items_group_code bigint not null");
    env.his("alter table lab_items modify lab_items_group bigint");
    env.his("insert into lab_items_group (lab_items_group_code, lab_items_group_name) values "
            "(5000000001, 'Outside'), (705032705, 'Cut')"); // 5000000001 cut to 32 bits is 705032705
    env.his("insert into lab_items (lab_items_code, lab_items_name, lab_items_normal_value, lab_items_group) "
            "values (301, 'HbA1c', '4-6', 5000000001), (302, 'Other', '', 705032705)");
    const QString hn = "000000205";
    env.patient(hn);
    env.visit("V1", hn, "2024-01-01");
    labOrder(env, hn, "2023-03-01", {{301, "6.1"}, {302, "1"}});
    ScriptedDialogs boxes;
    LabSheet sheet(env.context());
    env.search(hn);
    sheet.Load_LabData("%");
    // Choosing "Outside" has to bind its full 64-bit code; a code cut to 32 bits would pick the
    // "Cut" group's item instead.
    sheet.CboLabGroup->setCurrentText("Outside");
    sheet.BtnLabFilter->click();
    // No box of any kind; if one appears, its texts are printed.
    EXPECT_TRUE(boxes.requests().isEmpty()) << boxes.texts().join('\n').toStdString();
    EXPECT_EQ(env.dm.QryLab->param("group").toString(), "5000000001");
    EXPECT_EQ(column(env.dm.QryLab, "lab_items_name"), QStringList{"HbA1c"});
}

TEST(LabSheet, CaptionTexts) {
    struct Case {
        QLocale locale;
        QDate date;
        QString caption;
    };
    // Day, month, then the Buddhist year (2019 + 543 = 2562), joined by the locale's date
    // separator, whatever the locale's own order.
    const Case cases[] = {{QLocale(QLocale::English, QLocale::UnitedStates), {2019, 6, 23}, "23/06/2562"},
                          {QLocale(QLocale::German, QLocale::Germany), {2024, 2, 9}, "09.02.2567"},
                          {QLocale(QLocale::Dutch, QLocale::Netherlands), {2001, 12, 1}, "01-12-2544"},
                          {QLocale(QLocale::Thai, QLocale::Thailand), {2023, 1, 31}, "31/01/2566"}};
    for (const Case& c : cases)
        EXPECT_EQ(buddhistCaption(c.date, c.locale), c.caption) << c.locale.name().toStdString();
    EXPECT_EQ(dateFromDatabase(QVariant(QString("2023-05-04"))), QDate(2023, 5, 4));
    // Only the ISO form of a database date is read; any other form throws ConvertError.
    EXPECT_THROW(dateFromDatabase(QVariant(QString("04/05/2023"))), ConvertError);
}

TEST(SheetFormat, VisitTimesAreHoursMinutesSecondsInTheWorkstationsOrder) {
    struct Case {
        QLocale locale;
        QString text;
    };
    // Thai: digits, not the long format's words ("8 นาฬิกา 05 นาที 03 วินาที"), beside which the
    // visit header's own "น." would stand twice.
    const Case cases[] = {{QLocale(QLocale::Thai, QLocale::Thailand), "08:05:03"},
                          {QLocale(QLocale::English, QLocale::UnitedStates), "8:05:03 AM"},
                          {QLocale(QLocale::English, QLocale::UnitedKingdom), "08:05:03"},
                          {QLocale(QLocale::Finnish, QLocale::Finland), "8.05.03"},
                          {QLocale::c(), "08:05:03"}};
    for (const Case& c : cases) {
        // The visit time of 08:05:03 written in each workstation locale's own order and separator.
        const QString text = longTimeText(QTime(8, 5, 3), c.locale);
        EXPECT_EQ(text, c.text) << c.locale.name().toStdString() << ": " << text.toStdString();
    }
}

// ---------------------------------------------------------------- X-ray and PACS

namespace {

// Code tables for the X-ray joins: two items, one type, one side and one requesting doctor.
void xrayCodes(SheetEnv& env) {
    env.his("insert into xray_items (xray_items_code, xray_items_name) values (1, 'Chest PA'), (2, 'KUB')");
    env.his("insert into xray_type (xray_type, name) values (1, 'Upright')");
    env.his("insert into xray_side (xray_side, name) values (1, 'Left')");
    env.his("insert into doctor (code, name) values ('D1', 'Doctor One')");
}

} // namespace

TEST(XraySheet, NewestFirstBuddhistDatesAndReportOnlyWithTheRight) {
    SheetEnv env;
    xrayCodes(env);
    const QString hn = "000000301";
    env.visit("V1", hn, "2024-01-01");
    // Report 10 is complete; report 11 has only its item, a date stored already in the Buddhist
    // era, and a time.
    env.his(
        "insert into xray_report (xn, hn, xray_items_code, xray_type, xray_side, request_date, request_time, "
        "request_doctor, report_date, report_time, clinical_information, request_note, report_text) values "
        "(10, ?, 1, 1, 1, '2023-03-01', '08:15:00', 'D1', '2023-03-02', '10:00:00', 'cough', 'urgent', "
        "'No active lesion'), "
        "(11, ?, 2, NULL, NULL, '2562-05-01', '09:30:00', NULL, NULL, NULL, NULL, NULL, NULL)",
        {hn, hn});
    XraySheet sheet(env.context());
    // The sheet must be shown, because isVisible() is false for any widget whose window is hidden.
    sheet.show();
    // The placeholder the date label holds before the first load.
    EXPECT_EQ(sheet.lbl_xray_date->text(), "0000-00-00");

    env.search(hn);
    // Without the X-ray right the report memo is hidden.
    env.dm.access_xray = false;
    sheet.Load_XrayData();
    SqlQuery* q = env.dm.QryXray;
    // Newest first by the stored date, so '2562-05-01' comes before '2023-03-01'.
    EXPECT_EQ(column(q, "xn"), QStringList({"11", "10"}));
    // 543 years are always added, whatever the stored year.
    EXPECT_EQ(column(q, "req_date"), QStringList({"01/05/3105", "01/03/2566"}));
    // The labels follow the current row, which is report 11; its NULL report date leaves that
    // label empty.
    EXPECT_EQ(sheet.lbl_xray_date->text(), "01/05/3105");
    EXPECT_EQ(sheet.lbl_xray_report_date->text(), "");
    EXPECT_FALSE(sheet.reportMemo->isVisible());

    env.dm.access_xray = true;
    sheet.Load_XrayData();
    EXPECT_TRUE(sheet.reportMemo->isVisible());
    // Moving to report 10 fills the memo, both dates, the doctor's name and the request time from
    // that row.
    q->setRecNo(1);
    EXPECT_EQ(sheet.reportMemo->toPlainText(), "No active lesion");
    EXPECT_EQ(sheet.lbl_xray_date->text(), "01/03/2566");
    EXPECT_EQ(sheet.lbl_xray_report_date->text(), "02/03/2566");
    EXPECT_EQ(sheet.findChild<QLabel*>("lbl_doctor_name")->text(), "Doctor One");
    EXPECT_EQ(sheet.findChild<QLabel*>("lbl_request_time")->text(), "08:15:00");

    // No visits: an empty list and empty date labels; the memo keeps its visibility.
    env.dm.access_xray = false;
    env.search("000000999");
    sheet.Load_XrayData();
    // Unlike the lab sheet, the X-ray query still runs for a patient without visits and comes back
    // with zero rows.
    EXPECT_TRUE(q->active());
    EXPECT_EQ(q->recordCount(), 0);
    EXPECT_EQ(sheet.lbl_xray_date->text(), "");
    EXPECT_EQ(sheet.lbl_xray_report_date->text(), "");
    // access_xray is false again, yet the memo stays as the previous load left it.
    EXPECT_TRUE(sheet.reportMemo->isVisible());
}

// On a workstation with a 12-hour clock the request list and the bound times beside it write a
// time the same way.
TEST(XraySheet, TimesFollowTheWorkstationsFormatInTheListAndTheLabels) {
    // Keeps the process-wide default locale, so it can be put back after this test.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    {
        // The inner scope destroys the environment and the sheet before the default locale is
        // restored.
        SheetEnv env;
        xrayCodes(env);
        const QString hn = "000000303";
        env.visit("V1", hn, "2024-01-01");
        env.his("insert into xray_report (xn, hn, xray_items_code, request_date, request_time, report_date, "
                "report_time) values (12, ?, 1, '2023-03-01', '08:15:00', '2023-03-02', '14:05:09')",
                {hn});
        XraySheet sheet(env.context());
        env.search(hn);
        sheet.Load_XrayData();
        // The list writes 08:15:00 in the 12-hour form, the same as the bound label beside it.
        EXPECT_EQ(sheet.ListXray->displayText(0, "request_time"), "8:15:00 AM");
        EXPECT_EQ(sheet.findChild<QLabel*>("lbl_request_time")->text(), "8:15:00 AM");
        // The afternoon report time 14:05:09 becomes 2:05:09 PM.
        EXPECT_EQ(sheet.findChild<QLabel*>("lbl_report_time")->text(), "2:05:09 PM");
    }
    QLocale::setDefault(before);
}

TEST(XraySheet, PacsAddressBuilding) {
    struct Case {
        QString base;
        QString hn;
        QString url; // empty: nothing is opened
    };
    // The base is trimmed and its scheme lowercased, and the HN is added as a percent-encoded hn
    // query, so "&", "=" and "#" cannot start new parts of the address.
    const Case cases[] = {
        {"http://pacs.local/viewer", "000012345", "http://pacs.local/viewer?hn=000012345"},
        {"HTTPS://pacs.local:8443/web", "000012345", "https://pacs.local:8443/web?hn=000012345"},
        {" http://10.0.0.5/pacs ", "0001", "http://10.0.0.5/pacs?hn=0001"},
        {"http://pacs/v", "12&x=1#y", "http://pacs/v?hn=12%26x%3D1%23y"},
        // What an address cannot hold as it stands is encoded; what is encoded stays.
        {"http://pacs/my viewer/", "0001", "http://pacs/my%20viewer/?hn=0001"},
        {"http://pacs/view|web", "0001", "http://pacs/view%7Cweb?hn=0001"},
        {"http://pacs/a%20b", "0001", "http://pacs/a%20b?hn=0001"},
        {"http://pacs/100%", "0001", "http://pacs/100%25?hn=0001"},
        // A host without a scheme is a web address.
        {"pacs.local/viewer", "0001", "http://pacs.local/viewer?hn=0001"},
        {"10.0.0.5:8042/web", "0001", "http://10.0.0.5:8042/web?hn=0001"},
        {"calc.exe", "0001", "http://calc.exe?hn=0001"},
        // Nothing else is opened.
        {"", "000012345", ""},
        {"   ", "000012345", ""},
        {"C:\\Windows\\System32\\cmd.exe", "000012345", ""},
        {"\\\\server\\share\\viewer.exe", "000012345", ""},
        {"/usr/bin/xterm", "000012345", ""},
        {"cmd.exe /c calc", "000012345", ""},
        {"http://pacs server/x", "000012345", ""},
        {"file:///etc/passwd", "000012345", ""},
        {"javascript:alert(1)", "000012345", ""},
        {"mailto:pacs@hospital", "000012345", ""},
        {"ftp://pacs/x", "000012345", ""},
        {"http://", "000012345", ""},
    };
    for (const Case& c : cases) {
        // An empty QUrl means nothing would be opened; FullyEncoded shows every percent escape as
        // it would be sent.
        const QUrl url = XraySheet::pacsAddress(c.base, c.hn);
        EXPECT_EQ(url.isEmpty() ? QString() : url.toString(QUrl::FullyEncoded), c.url)
            << c.base.toStdString();
    }
}

TEST(XraySheet, PacsButtonOpensOnlyAWebAddressAndOtherwiseNamesTheSetting) {
    SheetEnv env;
    const QString hn = "000000302";
    env.visit("V1", hn, "2024-01-01");
    XraySheet sheet(env.context());
    QList<QUrl> opened;
    // Records each address in place of opening it, and reports success.
    sheet.setUrlOpener([&](const QUrl& url) {
        opened << url;
        return true;
    });
    ScriptedDialogs boxes;

    // No visits: nothing, not even the address query.
    env.search("000000999");
    sheet.BtnPacs->click();
    EXPECT_TRUE(opened.isEmpty());
    // With no visits even the sys_var lookup is skipped.
    EXPECT_FALSE(env.dm.QryExecute->active());
    EXPECT_TRUE(boxes.requests().isEmpty());

    env.search(hn);
    // No PAC_WEB_SERVER row yet: the first message.
    sheet.BtnPacs->click(); // no PAC_WEB_SERVER row
    env.his("insert into sys_var (sys_name, sys_value) values ('PAC_WEB_SERVER', 'cmd.exe /c calc')");
    // A value that is not a web address: the second message, which quotes the value.
    sheet.BtnPacs->click();
    EXPECT_TRUE(opened.isEmpty());
    // The shared second line of both messages, naming the setting to check.
    const QString where = QStringLiteral("กรุณาตรวจสอบค่า PAC_WEB_SERVER ในตัวแปรระบบ (sys_var) ของ HOSxP");
    EXPECT_EQ(boxes.messages(),
              (QStringList{QStringLiteral("ยังไม่ได้กำหนดที่อยู่ของ PACS\n") + where,
                           QStringLiteral("ไม่สามารถเปิดที่อยู่ของ PACS \"cmd.exe /c calc\" ได้\n") + where}));
    // Emptied so that the last check sees only the boxes from the valid addresses.
    boxes.clear();

    env.his(
        "update sys_var set sys_value = 'http://pacs.example:8042/web' where sys_name = 'PAC_WEB_SERVER'");
    sheet.BtnPacs->click();
    env.his("update sys_var set sys_value = 'pacs.example/my viewer' where sys_name = 'PAC_WEB_SERVER'");
    // A value without a scheme is opened over http.
    sheet.BtnPacs->click();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_EQ(opened[0].toString(), "http://pacs.example:8042/web?hn=000000302");
    // The space is sent encoded, and no slash is added after the path.
    EXPECT_EQ(opened[1].toString(QUrl::FullyEncoded), "http://pacs.example/my%20viewer?hn=000000302");
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// ---------------------------------------------------------------- bound HNs

TEST(SummarySheets, HnWithQuotesAndBackslashesIsBound) {
    SheetEnv env;
    env.login("demo");
    labCodes(env);
    xrayCodes(env);
    // The HN holds a single quote, a backslash and a double quote.
    const QString hn = "0'1\\\"2";
    env.visit("V1", hn, "2024-01-01");
    env.his("insert into opdscreen (vn, hn, vstdate) values ('V1', ?, '2024-01-01')", {hn});
    env.patient(hn);
    labOrder(env, hn, "2023-03-01", {{101, "95"}});
    env.his("insert into xray_report (xn, hn, request_date) values (1, ?, '2024-01-01')", {hn});
    env.search(hn);
    // The visit list finds the one visit only if the HN reaches the database unchanged.
    ASSERT_EQ(env.dm.QryOPD->recordCount(), 1);

    DiagSheet diag(env.context());
    diag.Load_Diag();
    EXPECT_EQ(env.dm.QryDiag->recordCount(), 1);
    LabSheet lab(env.context());
    lab.Load_LabData("%");
    // FBS is the one grouped result of this HN's single order.
    EXPECT_EQ(column(env.dm.QryLab, "lab_items_name"), QStringList({"FBS"}));
    XraySheet xray(env.context());
    xray.Load_XrayData();
    // The one X-ray request stored under this HN is found as well.
    EXPECT_EQ(env.dm.QryXray->recordCount(), 1);
}
