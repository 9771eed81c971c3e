// Catalogue queries: scanned documents, their lists, types and passwords.
#include "data/datamodule.h"
#include "platform/errors.h"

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
}

bool isPlainIdentifier(const QString& name) {
    if (name.isEmpty())
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool ok =
            (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
        if (!ok)
            return false;
    }
    return true;
}

namespace {

// The detail table's name as it goes into a statement: checked, then quoted as an identifier.
QString detailTable(const QString& table) {
    if (!isPlainIdentifier(table))
        throw DatabaseError(QStringLiteral("The document list names an invalid scan table \"%1\"; "
                                           "only letters, digits and \"_\" are accepted.")
                                .arg(table));
    return QLatin1Char('`') + table + QLatin1Char('`');
}

} // namespace

QString opdDocumentSql(const QString& table) {
    const QString t = detailTable(table);
    return QStringLiteral("select ") + t + QStringLiteral(".vn,hn,DocTypeName,imagescan,") + t +
           QStringLiteral(".doctype_id from ") + t + QStringLiteral(" left join tb_opd_doctype on ") + t +
           QStringLiteral(".doctype_id = tb_opd_doctype.doctype_id  ") + QStringLiteral(" where ") + t +
           QStringLiteral(".vn =:vn and ") + t + QStringLiteral(".doctype_id = :doctype and hn = :hn");
}

QString ipdDocumentSql(const QString& table) {
    return QStringLiteral("select imagescan from  ") + detailTable(table) +
           QStringLiteral(" where an=:an and doctype = :doctype");
}

} // namespace kelvo
