// Pins of scanned documents (tb_opd_mark, tb_ipd_mark) and drug-visit marks (tb_drug_mark) in
// the scanned-document database, shared by every workstation. All statements run on
// QryPDFExecute; every value goes to the server as a bound parameter, so quotes, backslashes and
// any other characters are stored and matched exactly as given.
#include "data/datamodule.h"

#include <algorithm>

namespace kelvo {

namespace {

// Values to bind, by parameter name.
using Bindings = QVector<std::pair<QString, QVariant>>;

// Replaces the query's text and binds the given values.
void setSqlAndBind(SqlQuery* q, const QString& sql, const Bindings& values) {
    q->setSql(sql);
    q->clearParams();
    for (const auto& [name, value] : values)
        q->setParam(name, value);
}

// Replaces the query's text, binds the given values and runs it as a statement.
void runStatement(SqlQuery* q, const QString& sql, const Bindings& values) {
    setSqlAndBind(q, sql, values);
    q->execSql();
}

// Replaces the query's text, binds the given values and opens it; its rows stay in the query.
void runSelect(SqlQuery* q, const QString& sql, const Bindings& values) {
    setSqlAndBind(q, sql, values);
    q->open();
}

// Runs one select that returns, for each key, its position when the key's values equal the
// table's columns (in order), and returns the answer per key. Equal keys are asked once.
QVector<bool> checkEach(SqlQuery* q, const QString& table, const QStringList& columns,
                        const QVector<QVariantList>& keys) {
    QVector<bool> found(keys.size(), false);
    QVector<int> firstOf; // per distinct key, the first position holding it
    QVector<int> distinctOf(keys.size());
    for (int i = 0; i < keys.size(); ++i) {
        const auto same =
            std::find_if(firstOf.cbegin(), firstOf.cend(), [&](int first) { return keys[first] == keys[i]; });
        distinctOf[i] = int(same - firstOf.cbegin());
        if (same == firstOf.cend())
            firstOf << i;
    }
    if (firstOf.isEmpty())
        return found;
    QStringList parts;
    Bindings values;
    for (int d = 0; d < firstOf.size(); ++d) {
        const QVariantList& key = keys[firstOf[d]];
        QStringList conditions;
        for (int k = 0; k < key.size(); ++k) {
            const QString name = QStringLiteral("d%1k%2").arg(d).arg(k);
            conditions << columns[k] + QStringLiteral(" = :") + name;
            values.append({name, key[k]});
        }
        parts << QStringLiteral("select %1 as d from dual where exists (select 1 from %2 where %3)")
                     .arg(d)
                     .arg(table, conditions.join(QStringLiteral(" and ")));
    }
    runSelect(q, parts.join(QStringLiteral(" union all ")), values);
    QVector<bool> distinctFound(firstOf.size(), false);
    for (int r = 0; r < q->recordCount(); ++r) {
        const int d = q->valueAt(r, 0).toInt();
        if (d >= 0 && d < distinctFound.size())
            distinctFound[d] = true;
    }
    for (int i = 0; i < keys.size(); ++i)
        found[i] = distinctFound[distinctOf[i]];
    return found;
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

QVector<bool> TDataModule1::CheckPinsOPD(const QVector<OpdPinKey>& docs) {
    QVector<QVariantList> keys;
    for (const OpdPinKey& d : docs)
        keys << QVariantList{d.vn, d.hn, d.doctypeId};
    return checkEach(QryPDFExecute, QStringLiteral("tb_opd_mark"),
                     {QStringLiteral("vn"), QStringLiteral("hn"), QStringLiteral("doctype_id")}, keys);
}

QVector<bool> TDataModule1::CheckPinsIPD(const QVector<IpdPinKey>& docs) {
    QVector<QVariantList> keys;
    for (const IpdPinKey& d : docs)
        keys << QVariantList{d.an, d.hn, d.doctype};
    return checkEach(QryPDFExecute, QStringLiteral("tb_ipd_mark"),
                     {QStringLiteral("an"), QStringLiteral("hn"), QStringLiteral("doctype")}, keys);
}

} // namespace kelvo
