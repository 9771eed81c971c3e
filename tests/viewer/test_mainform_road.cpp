// The record window's document road: an OPD opening through the window writes its audit row with
// the data module's login values, and the preview windows go when the window goes.
#include "platform/pdfdocument.h"
#include "platform/widgets/pdfviewer.h"
#include "support/samplepdf.h"
#include "viewer/documentroad.h"
#include "viewer/pagebar.h"
#include "viewer/previewform.h"
#include "viewer/recordfixture.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

using namespace kelvo;
using kelvo::test::RecordWindowTest;
using kelvo::test::TestDatabases;

TEST_F(RecordWindowTest, TheWindowOpensDocumentsThroughTheRoadAndFreesItsPreviews) {
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    test::writeSamplePdf("scan.pdf", 2);
    QFile scan("scan.pdf");
    ASSERT_TRUE(scan.open(QIODevice::ReadOnly));
    TestDatabases::exec(
        db->pdf(),
        "insert into tb_opd_detail (vn, hn, doctype_id, imagescan) values ('v1', '000000001', 1, ?)",
        {scan.readAll()});

    PageBar bar(PageBar::Kind::Sheet);
    PdfViewer* view = makeDocumentViewer("EKGView", &bar);
    bar.setViewer(view);
    form->Load_PDF(view, bar.currentPageBox(), bar.pageCountBox(), "1", "tb_opd_detail", "v1", "000000001");
    EXPECT_EQ(bar.currentPageBox()->text(), "1");
    EXPECT_EQ(bar.pageCountBox()->text(), "2");
    EXPECT_EQ(view->document(), form->gtPDFDocument1);
    EXPECT_EQ(TestDatabases::scalar(db->pdf(),
                                    "select concat(username, '|', ipaddr, '|', details) from tb_opd_logfile")
                  .toString(),
              dm->hosxp_username + "|10.0.0.7|hn: 000000001 vn: v1");

    form->Preview();
    form->Preview();
    QPointer<TPreviewForm> first = PreviewForm;
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first->PreView->document(), form->gtPDFDocument1);
    EXPECT_EQ(first->pageCountBox->text(), "2");
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(form.isNull());
    EXPECT_TRUE(first.isNull());
    QDir::setCurrent(previous);
}
