// Catalogue queries: scanned documents, their lists, types and passwords.
#include "data/datamodule.h"
#include "platform/errors.h"
#include "platform/pdfdocument.h"

#include <algorithm>

namespace kelvo {

void TDataModule1::setupScanQueries() {
    QryPDFOPD = makeQuery("QryPDFOPD", Conn_PDF);
    QryPDFIPD = makeQuery("QryPDFIPD", Conn_PDF);
    QryOPDGroup = makeQuery("QryOPDGroup", Conn_PDF);
    QryIPDGroup = makeQuery("QryIPDGroup", Conn_PDF);
    // The passwords of confidential documents, one side each; the first row decides.
    QryOPDGroup->setSql(
        QStringLiteral("select pass_secret from tb_opd_login where pass_secret  is not null"));
    QryIPDGroup->setSql(
        QStringLiteral("select pass_secret from tb_ipd_login where pass_secret  is not null"));
    QryScanList = makeQuery("QryScanList", Conn_PDF);
    QryDoctype = makeQuery("QryDoctype", Conn_PDF);
    QryDocLicense = makeQuery("QryDocLicense", Conn_PDF);
    QryDoctypeList = makeQuery("QryDoctypeList", Conn_PDF);
    QryIPDDetail = makeQuery("QryIPDDetail", Conn_PDF);
    QryPDFExecute = makeQuery("QryPDFExecute", Conn_PDF);
    setupScanListQueries();
}

// The OPD and IPD document lists behind the scan sheets and the document-type sheets.
void TDataModule1::setupScanListQueries() {
    // All OPD documents of a patient, newest visit first. vstdate shows the scan date in the
    // Buddhist era (a stored year of 2400 or later already is one; the zero date stays as it is)
    // followed by the type name.
    QryScanList->setSql(QStringLiteral(
        "select concat(DATE_FORMAT(if(year(dater)<2400,if(dater='0000-00-00',dater,"
        "DATE_ADD(dater, INTERVAL 543 YEAR)),dater),'%d/%m/%Y'),'   [',tb_opd_doctype.DocTypeName,']') as "
        "vstdate,\n"
        "admit,tbl,DATE_FORMAT(dater,'%d/%m/%Y') as "
        "dater,vn,hn,tb_opd.doctype_id,tb_opd_doctype.DocTypeName,\n"
        "tb_opd_doctype.doctype,ishiden\n"
        "from tb_opd left join tb_opd_doctype on tb_opd.doctype_id = tb_opd_doctype.doctype_id\n"
        "where hn = :hn\n"
        "order by vn desc,tb_opd_doctype.doctype_id"));

    // The document types of a patient's documents, with "all" (-1) first.
    QryDoctype->setSql(QStringLiteral("select dt.doctype_id,dt.DocTypeName from tb_opd tb\n"
                                      "left join tb_opd_doctype dt on tb.doctype_id = dt.doctype_id\n"
                                      "where tb.hn = :hn\n"
                                      "group by dt.doctype_id\n"
                                      "union (select -1 as doctype_id,'ทั้งหมด' as DocTypeName)\n"
                                      "order by doctype_id"));

    // The doctors (licence numbers behind the prefix "ว.") of a patient's documents, with "all".
    QryDocLicense->setSql(QStringLiteral("select concat('ว.',doctor) as doctor from tb_opd\n"
                                         "where hn =:hn\n"
                                         "group by doctor\n"
                                         "union (select 'ทั้งหมด' as doctor)\n"
                                         "order by doctor"));

    // The documents of one type group (EKG, LAB, REF, ULT, PAT) of a patient, newest first.
    QryDoctypeList->setSql(QStringLiteral(
        "select dater,DATE_FORMAT(if(year(dater)<2400,DATE_ADD(dater, INTERVAL 543 YEAR),dater),'%d/%m/%Y') "
        "as datelist,\n"
        "hn,vn,tb_opd.doctype_id,tbl,ishiden\n"
        "from tb_opd left join tb_opd_doctype on tb_opd.doctype_id = tb_opd_doctype.DocType_id\n"
        "where doctype = :DocType and hn = :hn\n"
        "order by dater desc"));

    // The IPD documents of a patient, newest admission first.
    QryIPDDetail->setSql(QStringLiteral("select hn,an,tb_ipd.doctype,doctypename,ishiden,concat(an,' - "
                                        "',date_format(DATE_ADD(indate, INTERVAL 543 "
                                        "YEAR),'%d/%m/%Y')) as an_header,tbl,indate from  tb_ipd \n"
                                        "left join tb_ipd_doctype dt on tb_ipd.doctype = dt.docid\n"
                                        "where hn= :hn\n"
                                        "order by indate desc,dt.docid"));
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        u == '_' || u == '$';
        if (!ok)
            return false;
    }
    return true;
}

QString quotedTableName(const QString& table) {
    const QStringList parts = table.trimmed().split(QLatin1Char('.'));
    const bool ok = parts.size() <= 2 && std::all_of(parts.begin(), parts.end(), isPlainIdentifier);
    if (!ok)
        throw DatabaseError(QStringLiteral("The document list names an invalid scan table \"%1\"; only a "
                                           "table name or database.table, of letters, digits, \"_\" and "
                                           "\"$\", is accepted.")
                                .arg(table));
    return QLatin1Char('`') + parts.join(QStringLiteral("`.`")) + QLatin1Char('`');
}

namespace {

// The stored scan's length, and the scan only when it is within the limit.
QString sizedScanColumns() {
    return QStringLiteral("length(imagescan) as scan_size,case when length(imagescan) <= %1 then imagescan "
                          "end as imagescan")
        .arg(pdflimits::kMaxBytes);
}

} // namespace

QString opdDocumentSql(const QString& table) {
    const QString t = quotedTableName(table);
    return QStringLiteral("select ") + t + QStringLiteral(".vn,hn,DocTypeName,") + sizedScanColumns() +
           QStringLiteral(",") + t + QStringLiteral(".doctype_id from ") + t +
           QStringLiteral(" left join tb_opd_doctype on ") + t +
           QStringLiteral(".doctype_id = tb_opd_doctype.doctype_id  ") + QStringLiteral(" where ") + t +
           QStringLiteral(".vn =:vn and ") + t + QStringLiteral(".doctype_id = :doctype and hn = :hn");
}

QString ipdDocumentSql(const QString& table) {
    return QStringLiteral("select ") + sizedScanColumns() + QStringLiteral(" from  ") +
           quotedTableName(table) + QStringLiteral(" where an=:an and doctype = :doctype");
}

} // namespace kelvo
