// Pins of scanned documents (tb_opd_mark, tb_ipd_mark) and drug-visit marks (tb_drug_mark) in
// the scanned-document database, shared by every workstation. All statements run on
// QryPDFExecute; every value goes to the server as a bound parameter, so quotes, backslashes and
// any other characters are stored and matched exactly as given.
#include "data/datamodule.h"

namespace kelvo {

namespace {

// Replaces the query's text, binds the given values and runs it as a statement.
void runStatement(SqlQuery* q, const QString& sql,
                  std::initializer_list<std::pair<const char*, QVariant>> values) {
    q->setSql(sql);
    q->clearParams();
    for (const auto& [name, value] : values)
        q->setParam(QString::fromLatin1(name), value);
    q->execSql();
}

// Replaces the query's text, binds the given values and opens it; its rows stay in the query.
void runSelect(SqlQuery* q, const QString& sql,
               std::initializer_list<std::pair<const char*, QVariant>> values) {
    q->setSql(sql);
    q->clearParams();
    for (const auto& [name, value] : values)
        q->setParam(QString::fromLatin1(name), value);
    q->open();
}

} // namespace

void TDataModule1::CheckTable() {
    SqlQuery* q = QryPDFExecute;
    runStatement(
        q,
        QStringLiteral("CREATE TABLE IF NOT EXISTS  `tb_opd_mark` (  `vn` varchar(20) NOT NULL,  `hn` "
                       "varchar(9) NOT NULL,   `doctype_id` int(11) NOT NULL,  PRIMARY KEY "
                       "(`vn`,`hn`,`doctype_id`) USING BTREE  ) ENGINE=MyISAM DEFAULT CHARSET=utf8;"),
        {});
    runStatement(q,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_ipd_mark` (   `an` varchar(20) NOT NULL,    "
                                "`hn` varchar(9) NOT NULL,    `doctype` int(11) NOT NULL,    PRIMARY KEY "
                                "(`an`,`hn`,`doctype`) USING BTREE  ) ENGINE=MyISAM DEFAULT CHARSET=utf8;"),
                 {});
    runStatement(q,
                 QStringLiteral("CREATE TABLE IF NOT EXISTS `tb_drug_mark` (  `vn` varchar(20) NOT NULL,  "
                                "`hn` varchar(20) NOT NULL,  PRIMARY KEY (`vn`,`hn`) USING BTREE  ) "
                                "ENGINE=MyISAM DEFAULT CHARSET=utf8;"),
                 {});
    // An earlier layout of the drug-mark table kept the marked visit in vn1 and a second visit
    // in vn2: rename the first, then drop the second.
    runSelect(q, QStringLiteral("SHOW COLUMNS FROM `tb_drug_mark` LIKE 'vn1' "), {});
    if (q->recordCount() > 0)
        runStatement(q, QStringLiteral("ALTER TABLE `tb_drug_mark` CHANGE `vn1` `vn` varchar(20)"), {});
    runSelect(q, QStringLiteral("SHOW COLUMNS FROM `tb_drug_mark` LIKE 'vn2' "), {});
    if (q->recordCount() > 0)
        runStatement(q, QStringLiteral("ALTER TABLE `tb_drug_mark` drop column `vn2`"), {});
}

void TDataModule1::MarkDrug(const QString& vn, const QString& hn) {
    runStatement(QryPDFExecute, QStringLiteral("delete from  tb_drug_mark     where vn = :vn and hn= :hn"),
                 {{"vn", vn}, {"hn", hn}});
    runStatement(
        QryPDFExecute,
        QStringLiteral("INSERT INTO tb_drug_mark(vn,hn)      VALUES(:vn,:hn)  ON DUPLICATE KEY UPDATE "
                       "vn = :vn ,hn= :hn"),
        {{"vn", vn}, {"hn", hn}});
}

void TDataModule1::UnMarkDrug(const QString& hn) {
    runStatement(QryPDFExecute, QStringLiteral("delete from tb_drug_mark where hn = :hn"), {{"hn", hn}});
}

bool TDataModule1::CheckPinDrug(const QString& vn) {
    runSelect(QryPDFExecute, QStringLiteral("select * from  tb_drug_mark where        vn = :vn"),
              {{"vn", vn}});
    return QryPDFExecute->recordCount() > 0;
}

bool TDataModule1::CheckPinDrugHN(const QString& hn) {
    runSelect(QryPDFExecute, QStringLiteral("select * from  tb_drug_mark where        hn = :hn"),
              {{"hn", hn}});
    return QryPDFExecute->recordCount() > 0;
}

QString TDataModule1::GetPinDrugVn(const QString& hn) {
    runSelect(QryPDFExecute, QStringLiteral("select vn from  tb_drug_mark where        hn = :hn limit 1"),
              {{"hn", hn}});
    return QryPDFExecute->isEmpty() ? QString() : QryPDFExecute->text(QStringLiteral("vn"));
}

bool TDataModule1::CheckPinOPD(const QString& vn, const QString& hn, int doctype_id) {
    runSelect(QryPDFExecute,
              QStringLiteral("select * from  tb_opd_mark where       vn = :vn and hn = :hn and doctype_id = "
                             ":doctype_id"),
              {{"vn", vn}, {"hn", hn}, {"doctype_id", doctype_id}});
    return QryPDFExecute->recordCount() > 0;
}

void TDataModule1::PinOPD(const QString& vn, const QString& hn, int doctype_id) {
    runStatement(
        QryPDFExecute,
        QStringLiteral("INSERT IGNORE INTO tb_opd_mark(vn,hn,doctype_id)      VALUES(:vn,:hn,:doctype_id)"),
        {{"vn", vn}, {"hn", hn}, {"doctype_id", doctype_id}});
}

void TDataModule1::UnPinOPD(const QString& vn, const QString& hn, int doctype_id) {
    runStatement(QryPDFExecute,
                 QStringLiteral("delete from  tb_opd_mark where       vn = :vn and hn = :hn and doctype_id = "
                                ":doctype_id"),
                 {{"vn", vn}, {"hn", hn}, {"doctype_id", doctype_id}});
}

// The IPD document type is passed as text, as the IPD list holds it; the server converts it
// for the integer column.
bool TDataModule1::CheckPinIPD(const QString& an, const QString& hn, const QString& doctype) {
    runSelect(
        QryPDFExecute,
        QStringLiteral("select * from  tb_ipd_mark where       an = :an and hn = :hn and doctype = :doctype"),
        {{"an", an}, {"hn", hn}, {"doctype", doctype}});
    return QryPDFExecute->recordCount() > 0;
}

void TDataModule1::PinIPD(const QString& an, const QString& hn, const QString& doctype) {
    runStatement(
        QryPDFExecute,
        QStringLiteral("INSERT IGNORE INTO tb_ipd_mark(an,hn,doctype)      VALUES(:an,:hn,:doctype)"),
        {{"an", an}, {"hn", hn}, {"doctype", doctype}});
}

void TDataModule1::UnPinIPD(const QString& an, const QString& hn, const QString& doctype) {
    runStatement(
        QryPDFExecute,
        QStringLiteral("delete from  tb_ipd_mark where       an = :an and hn = :hn and doctype = :doctype"),
        {{"an", an}, {"hn", hn}, {"doctype", doctype}});
}

} // namespace kelvo
