// The visit record sheet: what Load_Visit shows, its per-block failure reports, the allergy line,
// the red admission rows, the examination boxes, and which moves in the visit list load a visit.
#include "platform/widgets/boundwidgets.h"
#include "platform/widgets/datagrid.h"
#include "viewer/recordfixture.h"
#include "viewer/visitsheet.h"

#include <QBuffer>
#include <QGridLayout>
#include <QGroupBox>
#include <QImage>
#include <QMap>
#include <QTest>

#include <map>

using namespace kelvo;
using kelvo::test::RecordWindowTest;
using kelvo::test::TestDatabases;

namespace {

class VisitSheetTest : public RecordWindowTest {
protected:
    VisitSheet* sheet() const { return form->visitSheet(); }
    DataGrid* grid() const { return form->visitSheet()->GridVisit; }
    QString edit(const char* field) const { return sheet()->headerEdit(QString::fromLatin1(field))->text(); }

    // The search with the visit record sheet active, then the visit in the given row.
    void openVisit(const QString& hn, int row) {
        showPages(TMainForm::PageEMR);
        search(hn);
        dm->QryOPD->setRecNo(row); // flgLoad is set after the search: the focus change loads it
    }

    void clickRow(int row) {
        const QModelIndex index = grid()->model()->index(row, 1);
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, grid()->visualRect(index).center());
    }

    static QByteArray png(int w, int h) {
        QImage img(w, h, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
        return bytes;
    }
};

} // namespace

TEST_F(VisitSheetTest, LoadVisitShowsTheRecordOfTheCurrentVisit) {
    TestDatabases::exec(db->his(), "insert into pe_image (vn, image1) values (?, ?)",
                        {QStringLiteral("650201080000"), png(120, 90)});
    openVisit(QStringLiteral("123"), 1);
    ASSERT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
    VisitSheet* s = sheet();
    EXPECT_EQ(dm->QryOPD->recordCount(), 3) << "duplicate screening rows fold into one visit";
    EXPECT_EQ(s->lblvisitdate->text(), "01/02/2565");
    EXPECT_EQ(s->LblPDx->text(), "E119 Type 2 diabetes mellitus without complications");
    EXPECT_EQ(s->lblTime->text(), "08:00:00");
    EXPECT_EQ(edit("visit_type_name"), QStringLiteral("ในเวลา"));
    EXPECT_EQ(edit("staff"), QStringLiteral("พยาบาล หนึ่ง"));
    EXPECT_EQ(edit("doctor"), QStringLiteral("นพ.อนุชา วงศ์ใหญ่"));
    EXPECT_EQ(edit("screen_doctor"), QStringLiteral("ผู้ช่วย สอง"));
    EXPECT_EQ(edit("commmand_doctor"), QStringLiteral("พญ.ศรีพร ทองดี"));
    EXPECT_EQ(edit("diag_text"), QStringLiteral("เบาหวาน"));
    EXPECT_EQ(edit("bp"), "138/86");
    EXPECT_EQ(edit("bw"), "70");
    EXPECT_EQ(edit("temperature"), "36.6");
    EXPECT_EQ(edit("fbs"), "131");
    EXPECT_EQ(edit("cc"), QStringLiteral("มาตามนัด"));
    EXPECT_EQ(edit("pmh"), QStringLiteral("DM 10 ปี"));
    EXPECT_EQ(edit("dental_note"), QStringLiteral("ขูดหินปูน"));
    EXPECT_EQ(s->MemoHPI->toPlainText(), QStringLiteral("ไม่มีอาการผิดปกติ"));
    EXPECT_EQ(s->MemoPE->toPlainText(), QStringLiteral("รู้สึกตัวดี"));
    EXPECT_EQ(s->TxtNextAppointment->text(), "");
    EXPECT_FALSE(s->image1->picture().isNull());

    EXPECT_EQ(s->GridOper->model()->rowCount(), 1);
    EXPECT_EQ(s->GridOper->displayText(0, "opername"), QStringLiteral("ทำแผล"));
    // Diagnoses: ICD-10 names for codes with letters, procedure names for all-digit codes.
    ASSERT_EQ(s->GridDiag->model()->rowCount(), 2);
    EXPECT_EQ(s->GridDiag->displayText(0, "icd10_name"), "Type 2 diabetes mellitus without complications");
    EXPECT_EQ(s->GridDiag->displayText(1, "icd10_name"), "General physical examination");
    EXPECT_EQ(s->GridDiag->displayText(1, "name"), QStringLiteral("นพ.อนุชา วงศ์ใหญ่"));
    // Drug lines: every line, the unknown item with an empty name.
    ASSERT_EQ(s->GridDrug->model()->rowCount(), 2);
    QStringList names = {s->GridDrug->displayText(0, "name"), s->GridDrug->displayText(1, "name")};
    names.sort();
    EXPECT_EQ(names, (QStringList{"", QStringLiteral("Metformin 500 mg เม็ด")}));
    // Only confirmed results.
    ASSERT_EQ(s->GridLab->model()->rowCount(), 1);
    EXPECT_EQ(s->GridLab->displayText(0, "lab_items_name"), "FBS");
    EXPECT_EQ(form->Txtdrugallergy->text(), "Penicillin, Sulfa");

    // On a Thai workstation the time reads in digits, not in the long format's words.
    s->setLocale(QLocale(QLocale::Thai, QLocale::Thailand));
    s->Load_Visit(QString());
    EXPECT_EQ(s->lblTime->text(), "08:00:00");

    // The visit without a screening row: empty values, no error.
    dm->QryOPD->setRecNo(0);
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(s->lblvisitdate->text(), "01/03/2563");
    EXPECT_EQ(s->LblPDx->text(), " ");
    EXPECT_EQ(edit("bp"), "");
    EXPECT_EQ(s->MemoHPI->toPlainText(), "");
    EXPECT_TRUE(s->image1->picture().isNull());
    EXPECT_EQ(s->GridDrug->model()->rowCount(), 0);
}

TEST_F(VisitSheetTest, ExaminationBoxesCheckNOnNormalAndAOnAbnormal) {
    openVisit(QStringLiteral("123"), 1);
    struct Expect {
        const char* caption;
        bool n;
        bool a;
        QString text;
    };
    // 650201080000: HEENT 'N', HEART 'Y', LUNG null, AB 'N', Ext 'Y', Neuro null.
    const Expect expected[] = {{"HEENT", true, false, ""},
                               {"HEART", false, true, "murmur"},
                               {"LUNG", false, false, ""},
                               {"AB", true, false, ""},
                               {"Ext", false, true, QStringLiteral("pitting edema")},
                               {"Neuro", false, false, ""}};
    const auto& rows = sheet()->examRows();
    ASSERT_EQ(rows.size(), 6);
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(expected[i].caption);
        EXPECT_EQ(rows[i].caption, expected[i].caption);
        EXPECT_EQ(rows[i].normal->isChecked(), expected[i].n);
        EXPECT_EQ(rows[i].abnormal->isChecked(), expected[i].a);
        EXPECT_EQ(rows[i].text->text(), expected[i].text);
    }
    // Another visit flips them; the boxes take no clicks.
    dm->QryOPD->setRecNo(2);
    EXPECT_FALSE(rows[0].normal->isChecked());
    EXPECT_TRUE(rows[0].abnormal->isChecked());
    EXPECT_EQ(rows[0].text->text(), "injected pharynx");
    EXPECT_TRUE(rows[1].normal->isChecked());
    QTest::mouseClick(rows[1].normal, Qt::LeftButton);
    EXPECT_TRUE(rows[1].normal->isChecked());
}

TEST_F(VisitSheetTest, AdmissionRowsAreRed) {
    openVisit(QStringLiteral("123"), 0);
    QAbstractItemModel* m = grid()->model();
    ASSERT_EQ(m->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const bool admitted = dm->QryOPD->textAt(row, "an") == "650000001";
        for (int col = 0; col < m->columnCount(); ++col) {
            const QColor c = m->data(m->index(row, col), Qt::ForegroundRole).value<QBrush>().color();
            EXPECT_EQ(c, admitted ? QColor(255, 0, 0) : QColor(0, 0, 0)) << "row " << row << " col " << col;
        }
    }
    // Three visible columns: date, time, department.
    QStringList visible;
    for (int col = 0; col < m->columnCount(); ++col) {
        if (!grid()->isColumnHidden(col))
            visible << m->headerData(col, Qt::Horizontal).toString();
    }
    EXPECT_EQ(visible,
              (QStringList{QStringLiteral("วันที่รับบริการ"), QStringLiteral("เวลา"), QStringLiteral("แผนก")}));
    EXPECT_EQ(grid()->displayText(2, "spcltyname"), "ER");
}

TEST_F(VisitSheetTest, EachDetailLoadReportsItsOwnFailureAndTheOthersStillLoad) {
    TestDatabases::exec(db->his(), "drop table pe_image");
    TestDatabases::exec(db->his(), "drop table lab_items");
    openVisit(QStringLiteral("123"), 1);
    const QStringList shown = dialogs.messages();
    // The search loads the first row, the move loads the second: two reports each, in order.
    ASSERT_EQ(shown.size(), 4) << shown.join('\n').toStdString();
    EXPECT_TRUE(shown[2].startsWith("EDatabaseError PE Image : ")) << shown[2].toStdString();
    EXPECT_TRUE(shown[2].contains("pe_image"));
    EXPECT_TRUE(shown[3].startsWith("EDatabaseError Lab : ")) << shown[3].toStdString();
    EXPECT_EQ(dm->QryOPDScreen->recordCount(), 1);
    EXPECT_EQ(dm->QryDent->recordCount(), 1);
    EXPECT_EQ(dm->QryDrug->recordCount(), 2);
    EXPECT_EQ(dm->QryOper->recordCount(), 1);
    EXPECT_EQ(dm->QryDiagText->recordCount(), 2);
    EXPECT_EQ(form->Txtdrugallergy->text(), "Penicillin, Sulfa");

    dialogs.clear();
    TestDatabases::exec(db->his(), "drop table opd_allergy");
    form->Load_Visit(QString());
    ASSERT_EQ(dialogs.messages().size(), 3);
    EXPECT_TRUE(dialogs.messages()[2].startsWith("EDatabaseError DrugAllergy : "));
    EXPECT_EQ(form->Txtdrugallergy->text(), "");
}

TEST_F(VisitSheetTest, AllergyLineFromAllergyRowsElseFromThePatientsText) {
    struct Case {
        QString hn;
        QString setup;
        QString line;
    };
    const Case cases[] = {
        {"123", "", "Penicillin, Sulfa"},       // trimmed, joined, silenced row left out
        {"456", "", QStringLiteral("ไม่ได้ระบุ")}, // no rows, stored text empty
        {"789", "", ""},                        // no rows, no stored text, no visits
        {"789", "update patient set drugallergy = ' Sulfa drugs ' where hn = '000000789'",
         " Sulfa drugs "}, // the stored text, untrimmed
        {"456", "insert into opd_allergy (hn, agent) values ('000000456', ' Ibuprofen ')", "Ibuprofen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hn.toStdString() + " " + c.setup.toStdString());
        if (!c.setup.isEmpty())
            TestDatabases::exec(db->his(), c.setup);
        form->Txtdrugallergy->setText("stale");
        openVisit(c.hn, 0);
        EXPECT_EQ(form->Txtdrugallergy->text(), c.line);
    }
    // Without visits the labels are empty and the diagnosis label a single blank.
    openVisit(QStringLiteral("789"), 0);
    EXPECT_EQ(sheet()->lblvisitdate->text(), "");
    EXPECT_EQ(sheet()->lblTime->text(), "");
    EXPECT_EQ(sheet()->LblPDx->text(), " ");
}

TEST_F(VisitSheetTest, FocusChangesLoadOnlyWithFlgLoadWhileClicksAlwaysLoad) {
    // As the launcher opens a patient: the box filled, the patient and the visit list loaded,
    // the visit loaded, the sheet shown; no search, so flgLoad is still unset.
    form->TxtHN->setText(QStringLiteral("000000123"));
    form->Load_Data(form->TxtHN->text());
    form->Load_Visit(QStringLiteral("650201080000"));
    showPages(TMainForm::PageEMR);
    ASSERT_FALSE(form->flgLoad);
    EXPECT_EQ(sheet()->lblvisitdate->text(), "01/03/2563") << "the list's first row, not the VN passed";

    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Down);
    ASSERT_EQ(dm->QryOPD->recNo(), 1);
    EXPECT_EQ(sheet()->lblvisitdate->text(), "01/03/2563") << "labels keep the loaded visit";
    EXPECT_EQ(dm->QryOPDScreen->recordCount(), 0);
    EXPECT_EQ(edit("staff"), QStringLiteral("พยาบาล หนึ่ง")) << "visit-list edits follow at once";
    EXPECT_EQ(dm->QryDrug->param("vn").toString(), "650201080000") << "drug lines follow at once";
    EXPECT_EQ(sheet()->GridDrug->model()->rowCount(), 2);

    clickRow(2);
    EXPECT_EQ(dm->QryOPD->recNo(), 2);
    EXPECT_EQ(sheet()->lblvisitdate->text(), "15/01/2565");
    EXPECT_EQ(dm->QryOPDScreen->text("cc"), QStringLiteral("ไข้ ไอ หอบ"));
    EXPECT_EQ(sheet()->GridDrug->displayText(0, "name"), QStringLiteral("Amoxicillin 500 mg แคปซูล"));
    sheet()->lblvisitdate->clear();
    clickRow(2); // the row already shown loads again
    EXPECT_EQ(sheet()->lblvisitdate->text(), "15/01/2565");

    form->flgLoad = true;
    QTest::keyClick(grid(), Qt::Key_Up);
    EXPECT_EQ(sheet()->lblvisitdate->text(), "01/02/2565");
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
}

TEST_F(VisitSheetTest, FailingDrugLinesOnAUsersMoveEndInTheErrorBoxAndTheListGoesOn) {
    openVisit(QStringLiteral("123"), 0);
    form->flgLoad = false;
    TestDatabases::exec(db->his(), "drop table drugusage");
    grid()->setFocus();
    QTest::keyClick(grid(), Qt::Key_Down);
    EXPECT_EQ(dialogs.errors().size(), 1);
    EXPECT_EQ(dm->QryOPD->recNo(), 1);
    EXPECT_EQ(edit("staff"), QStringLiteral("พยาบาล หนึ่ง")) << "the rest of the window follows the move";
    EXPECT_EQ(sheet()->GridDrug->model()->rowCount(), 0) << "no lines of the previous visit stay";
}

// The visit header's captions read left to right, row by row, in the order of the record, each
// beside its own control.
TEST_F(VisitSheetTest, VisitHeaderPairsReadInTheOrderOfTheRecord) {
    auto* box = sheet()->findChild<QGroupBox*>(QStringLiteral("GroupVisit"));
    ASSERT_NE(box, nullptr);
    auto* grid = qobject_cast<QGridLayout*>(box->layout());
    ASSERT_NE(grid, nullptr);
    std::map<std::pair<int, int>, QWidget*> cells;
    for (int i = 0; i < grid->count(); ++i) {
        int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
        grid->getItemPosition(i, &row, &column, &rowSpan, &columnSpan);
        cells[{row, column}] = grid->itemAt(i)->widget();
    }
    QStringList captions;
    QWidget* nextAppointmentCaption = nullptr;
    for (const auto& [position, widget] : cells) {
        auto* label = qobject_cast<QLabel*>(widget);
        if (label && label->objectName().isEmpty()) {
            captions << label->text();
            if (label->text() == QStringLiteral("นัดถัดไป"))
                nextAppointmentCaption = label;
        }
    }
    EXPECT_EQ(captions,
              (QStringList{"วันที่มา ",    "เวลา ",        "เวร",     "ผู้ส่งตรวจ", "แพทย์ผู้ตรวจ ", "ผู้ซักประวัติ ",
                           "รคส.",      "การวินิจฉัยหลัก ", "PROV.Dx", "น้ำหนัก",   "อุณหภูมิ",      "ชีพจร",
                           "อัตราหายใจ", "นัดถัดไป",       "ความดัน",  "ส่วนสูง",   "FBS",        "BMI",
                           "ER Note",   "CC",           "HPI",     "PMH",     "FH",         "Dent."}));
    // "นัดถัดไป" stands beside its own empty edit, after the respiratory rate.
    ASSERT_NE(nextAppointmentCaption, nullptr);
    const int at = grid->indexOf(nextAppointmentCaption);
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(at, &row, &column, &rowSpan, &columnSpan);
    EXPECT_EQ(grid->itemAtPosition(row, column + 1)->widget(), sheet()->TxtNextAppointment);
    EXPECT_EQ(grid->itemAtPosition(row, column - 1)->widget(), sheet()->headerEdit(QStringLiteral("rr")));
}

// The seven detail queries and the allergy list travel to the server together; a missing table
// stops the server at that statement, and the statements after it are sent again. Wherever the
// failing block stands, only its own report shows and every other block loads its rows.
TEST_F(VisitSheetTest, OneBatchedBlockFailingLeavesEveryOtherBlockLoaded) {
    openVisit(QStringLiteral("123"), 1);
    ASSERT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
    SqlQuery* const blocks[] = {dm->QryOPDScreen, dm->QryDraw, dm->QryTest,     dm->QryDent,
                                dm->QryDrug,      dm->QryOper, dm->QryDiagText, dm->QryOpdAllergy};
    int loaded[8];
    for (int i = 0; i < 8; ++i)
        loaded[i] = blocks[i]->recordCount();

    struct Case {
        QStringList tables; // renamed away for the load
        QStringList reports;
        QList<int> failing; // blocks left empty
    };
    const Case cases[] = {
        {{"opdscreen"}, {"EDatabaseError OPDScreen : "}, {0}},     // the first statement
        {{"dt_list"}, {"EDatabaseError Dent : "}, {3}},            // one in the middle
        {{"opd_allergy"}, {"EDatabaseError DrugAllergy : "}, {7}}, // the last one
        {{"pe_image", "er_oper_code"}, {"EDatabaseError PE Image : ", "EDatabaseError Oper : "}, {1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tables.join(',').toStdString());
        for (const QString& t : c.tables)
            TestDatabases::exec(db->his(), QStringLiteral("rename table %1 to %1_away").arg(t));
        dialogs.clear();
        form->Load_Visit(QString());
        const QStringList shown = dialogs.messages();
        ASSERT_EQ(shown.size(), c.reports.size()) << shown.join('\n').toStdString();
        for (int i = 0; i < shown.size(); ++i) {
            EXPECT_TRUE(shown[i].startsWith(c.reports[i])) << shown[i].toStdString();
            EXPECT_TRUE(shown[i].contains(c.tables[i])) << shown[i].toStdString();
        }
        if (c.failing.contains(7))
            EXPECT_EQ(form->Txtdrugallergy->text(), "") << "the failing allergy block leaves its line empty";
        else
            EXPECT_EQ(form->Txtdrugallergy->text(), "Penicillin, Sulfa");
        for (int i = 0; i < 8; ++i) {
            if (c.failing.contains(i)) {
                EXPECT_FALSE(blocks[i]->active()) << blocks[i]->objectName().toStdString();
            } else {
                EXPECT_TRUE(blocks[i]->active()) << blocks[i]->objectName().toStdString();
                EXPECT_EQ(blocks[i]->recordCount(), loaded[i]) << blocks[i]->objectName().toStdString();
            }
        }
        for (const QString& t : c.tables)
            TestDatabases::exec(db->his(), QStringLiteral("rename table %1_away to %1").arg(t));
    }
    dialogs.clear();
    form->Load_Visit(QString());
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(form->Txtdrugallergy->text(), "Penicillin, Sulfa");
}

// Walking the visit list with the arrow keys after a search: at every row the labels, the visit
// header, the patient header's coverage values and every detail panel show that one visit, and
// each detail query refreshes its widgets once per move.
TEST_F(VisitSheetTest, MovingThroughTheVisitListKeepsEveryPanelInStep) {
    openVisit(QStringLiteral("123"), 0);
    ASSERT_TRUE(form->flgLoad);
    SqlQuery* opd = dm->QryOPD;
    SqlQuery* const details[] = {dm->QryOPDScreen, dm->QryDraw, dm->QryTest,    dm->QryDent,
                                 dm->QryDrug,      dm->QryOper, dm->QryDiagText};
    QMap<SqlQuery*, int> resets;
    for (SqlQuery* q : details)
        QObject::connect(q, &SqlQuery::reset, form, [&resets, q] { ++resets[q]; });
    grid()->setFocus();
    const Qt::Key walk[] = {Qt::Key_Down, Qt::Key_Down, Qt::Key_Up, Qt::Key_Up};
    const int rowAfter[] = {1, 2, 1, 0};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(step);
        resets.clear();
        QTest::keyClick(grid(), walk[step]);
        ASSERT_EQ(opd->recNo(), rowAfter[step]);
        const QString vn = opd->text("vn");
        EXPECT_EQ(grid()->currentRow(), rowAfter[step]);
        EXPECT_EQ(sheet()->lblvisitdate->text(), opd->text("datelist"));
        EXPECT_EQ(sheet()->LblPDx->text(), opd->text("pdx") + " " + opd->text("pdxname"));
        EXPECT_EQ(edit("staff"), opd->text("staff"));
        EXPECT_EQ(edit("doctor"), opd->text("doctor"));
        EXPECT_EQ(form->coverageNumberLabel->text(), opd->text("pttypeno"));
        for (SqlQuery* q : details) {
            EXPECT_EQ(q->param("vn").toString(), vn) << q->objectName().toStdString();
            EXPECT_EQ(resets.value(q), 1) << q->objectName().toStdString();
        }
        EXPECT_EQ(edit("bw"), dm->QryOPDScreen->text("bw"));
        EXPECT_EQ(sheet()->GridDrug->model()->rowCount(), dm->QryDrug->recordCount());
        EXPECT_EQ(form->Txtdrugallergy->text(), "Penicillin, Sulfa");
    }
    EXPECT_TRUE(dialogs.requests().isEmpty()) << dialogs.texts().join('\n').toStdString();
}
