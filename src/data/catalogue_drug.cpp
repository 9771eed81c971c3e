// Catalogue queries: drug comparison sheet.
#include "data/datamodule.h"

namespace kelvo {

namespace {

// The head shared by the three visit queries: the visit date as day/month/year in the Buddhist
// era (a stored year below 2400 is Gregorian and gets 543 added).
QString visitHead() {
    return QStringLiteral("select ovst.hn,ovst.vn, DATE_FORMAT( case when (year(ovst.vstdate)<2400) then "
                          "DATE_ADD(ovst.vstdate, INTERVAL 543 YEAR) else ovst.vstdate end ,");
}

const char* const kVisitListCondition = " where ovst.hn =:hn group by vn order by vstdate desc";
const char* const kVisitBeforeCondition =
    " where ovst.hn =:hn and ovst.vn < :vn group by vn order by vstdate desc,vn desc limit 1";

// The visit list or the visit-before query in one of the chronic switch's variants.
QString switchedVisitQuery(bool chronicOnly, const char* condition) {
    QString sql = visitHead();
    sql += QStringLiteral("'%d/%m/%Y'");
    sql += QStringLiteral(") as datelist,ovst.vstdate");
    sql += chronicOnly ? QStringLiteral(" ,vsttime,clinic") : QStringLiteral(" ,vsttime,null as clinic");
    sql += QStringLiteral(" from ovst");
    if (chronicOnly)
        sql += QStringLiteral(" inner join clinic_visit cv on ovst.vn = cv.vn");
    sql += QLatin1String(condition);
    return sql;
}

} // namespace

void TDataModule1::setupDrugQueries() {
    const QString head = visitHead() + QStringLiteral("'%d/%m/%Y') as datelist,ovst.vstdate ,vsttime,");

    QryRightDrug = makeQuery("QryRightDrug", Conn_HIS);
    QryRightDrug->setSql(head + QStringLiteral("'' as clinic from ovst") +
                         QLatin1String(kVisitListCondition));

    QryLeftDrug = makeQuery("QryLeftDrug", Conn_HIS);
    QryLeftDrug->setSql(head + QStringLiteral("'' as clinic from ovst") +
                        QLatin1String(kVisitBeforeCondition));

    // One given visit; the chronic switch never narrows it.
    QryLeftDrug2 = makeQuery("QryLeftDrug2", Conn_HIS);
    QryLeftDrug2->setSql(head + QStringLiteral("'' as clinic from ovst where ovst.hn =:hn and ovst.vn = :vn "
                                               "group by vn order by vstdate desc,vn desc limit 1"));

    // Every charge line of one visit, with the item's name and its usage texts.
    const QString lines = QStringLiteral(
        "select opitemrece.vn, rxdate, concat(s_drugitems.name,' ', s_drugitems.strength,' ', "
        "s_drugitems.units) "
        "as name, opitemrece.qty, s_drugitems.units, drugusage.name1,drugusage.name2,drugusage.name3 "
        ",opitemrece.unitprice,sum_price,opitemrece.paidst from opitemrece "
        "left join s_drugitems on opitemrece.icode = s_drugitems.icode "
        "left join drugusage on opitemrece.drugusage = drugusage.drugusage "
        "where opitemrece.vn =:vn");
    QryRightDrugGrid = makeQuery("QryRightDrugGrid", Conn_HIS);
    QryRightDrugGrid->setSql(lines);
    QryLeftDrugGrid = makeQuery("QryLeftDrugGrid", Conn_HIS);
    QryLeftDrugGrid->setSql(lines);
}

void TDataModule1::setDrugChronicOnly(bool chronicOnly) {
    drugChronicOnly_ = chronicOnly;
    QryRightDrug->setSql(switchedVisitQuery(chronicOnly, kVisitListCondition));
    QryLeftDrug->setSql(switchedVisitQuery(chronicOnly, kVisitBeforeCondition));
}

} // namespace kelvo
