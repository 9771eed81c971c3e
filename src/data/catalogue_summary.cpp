// Catalogue queries: summary, laboratory and X-ray sheets.
#include "data/datamodule.h"

namespace kelvo {

namespace {

// One result cell of the laboratory pivot: the item's result on the patient's k-th latest order
// date.
QString labResultCell(int k) {
    // Builds the result column d{k} of the laboratory pivot as a correlated subquery. It takes the
    // lab item of the outer row (lo), its patient (lh.hn) and the k-th date held in the derived
    // table ph. For k = 3 it compares labh.order_date with ph.date3 and names the column d3. When
    // the patient has fewer than k order dates, ph.date{k} is NULL, the comparison never holds and
    // the cell is NULL. "limit 1" without an order returns just one of several non-null results
    // that the item has on the same date.
    return QStringLiteral(
               "(select labo.lab_order_result from lab_order  labo \n"
               "left outer join lab_head labh on labh.lab_order_number=labo.lab_order_number \n"
               "where labh.order_date=ph.date%1 and labh.hn=lh.hn and labo.lab_items_code=lo.lab_items_code"
               "  and lab_order_result is not null limit 1)as d%1")
        .arg(k);
}

// The patient's k-th latest distinct laboratory order date.
QString labOrderDate(int k) {
    // Builds the LIMIT clause from k, where the date list below is made distinct by grouping on
    // order_date. For k = 1 the clause is "limit 1", the newest date. For k = 3 it is "limit 2,1",
    // which skips the two newest distinct dates and returns the third.
    const QString limit = k == 1 ? QStringLiteral("1") : QStringLiteral("%1,1").arg(k - 1);
    return QStringLiteral("(select h.order_date from lab_head h where h.hn=p.hn group by h.order_date "
                          "order by h.order_date desc limit %1)as date%2")
        .arg(limit)
        .arg(k);
}

} // namespace

// Each query made here runs on Conn_HIS, so the constructor must create that connection before
// calling this.
void TDataModule1::setupSummaryQueries() {
    QryDiag = makeQuery("QryDiag", Conn_HIS);
    // Only a year below 2400 gets 543 added for the shown vstdate, so a date already stored in the
    // Buddhist era is not shifted twice. The risk column is 1 when pdx appears exactly once in
    // icd10_risk and the diagnosing user's loginname differs from :loginname. "having risk <> 1"
    // drops that visit, so such a visit is listed only for its own diagnosing user. Otherwise rows
    // come one per visit date, newest first.
    QryDiag->setSql(QStringLiteral(
        "select DATE_FORMAT(case when (year(opd.vstdate)<2400) then DATE_ADD(opd.vstdate, INTERVAL 543 YEAR) "
        "else opd.vstdate end,'%d/%m/%Y') as vstdate \n"
        ",  pe,pe_ga,pe_ga_text,pe_heent,pe_heent_text,pe_lung,pe_lung_text,pe_ext,pe_ext_text, \n"
        "pe_heart,pe_heart_text,pe_ab,pe_ab_text,pe_neuro,pe_neuro_text, \n"
        "concat(ifnull(round(temperature,1),''),' c ') as temperature, \n"
        "concat(ifnull(round(pulse,0),''),'/min') as pulse, \n"
        "concat(ifnull(round(bps,0),'-'),'/',ifnull(round(bpd,0),'-'),' mmHg')as bp  , \n"
        "concat(ifnull(round(bw,0),''),' Kg') as BW, \n"
        "concat(ifnull(round(height,0),''),' cm') as HEIGHT , \n"
        "concat(ifnull(round(bmi,0),''),' ')as BMI,rr, \n"
        "fbs \n"
        ",concat(pdx,' ',i.name) as dx \n"
        ",opd.cc \n"
        ",pdx , \n"
        "loginname, \n"
        "if ((select count(*) as cc from icd10_risk where icd10_risk.icd10 = pdx)=1,"
        "if(loginname=:loginname,0,1),0) as risk \n"
        "from opdscreen opd \n"
        "left outer join vn_stat od on od.vn=opd.vn \n"
        "left outer join icd101 i on i.code=od.pdx \n"
        "left outer join opduser on dx_doctor = doctorcode \n"
        "where  opd.hn = :hn \n"
        "group by vstdate \n"
        "having risk <> 1 \n"
        "order by opd.vstdate desc"));

    // Three lists are filled in step for k = 1..9: the date subqueries of ph, the columns
    // ph.date1..ph.date9 and the cells d1..d9. The pivot therefore always has exactly nine date
    // columns.
    QStringList dates;
    QStringList cells;
    QStringList phDates;
    for (int k = 1; k <= 9; ++k) {
        dates << labOrderDate(k);
        cells << labResultCell(k);
        phDates << QStringLiteral("ph.date%1").arg(k);
    }
    // One row per lab item of patient :hn, in items whose group matches the LIKE pattern :group.
    // Rows with an empty or "-" result are left out. ph is joined once per patient and holds the
    // nine newest order dates, and the cells read their results against those dates. "date" lists
    // every order date of the item, newest first. :hn is bound in two places.
    QryLab = makeQuery("QryLab", Conn_HIS);
    QryLab->setSql(QStringLiteral("select lo.lab_items_code, \n"
                                  "li.lab_items_name,li.lab_items_normal_value ,lh.hn, \n"
                                  "group_concat(lh.order_date ORDER BY lh.order_date DESC)as date, \n") +
                   phDates.join(QLatin1Char(',')) + QStringLiteral(", \n") +
                   cells.join(QStringLiteral(", \n")) +
                   QStringLiteral(" \nfrom lab_head  lh \n"
                                  "left outer join lab_order lo on lo.lab_order_number=lh.lab_order_number \n"
                                  "left outer join lab_items li on li.lab_items_code=lo.lab_items_code \n"
                                  "join (select p.hn,  \n") +
                   dates.join(QStringLiteral(", \n")) +
                   QStringLiteral(" \nfrom patient  p \n"
                                  "where p.hn=:hn) ph on ph.hn=lh.hn \n"
                                  "where lh.hn=:hn  and lab_order_result <>'' and lab_order_result <> '-' "
                                  " and li.lab_items_group like :group \n"
                                  "group by lo.lab_items_code order by li.lab_items_name"));

    // Uses the same joins and result filters as QryLab, but has no group filter, date columns or
    // pivot: one row per lab item that has a usable result.
    QryLabCheck = makeQuery("QryLabCheck", Conn_HIS);
    QryLabCheck->setSql(
        QStringLiteral("select * \n"
                       "from lab_head  lh \n"
                       "left outer join lab_order lo on lo.lab_order_number=lh.lab_order_number \n"
                       "left outer join lab_items li on li.lab_items_code=lo.lab_items_code \n"
                       "where lh.hn=:hn  and lab_order_result <>'' and lab_order_result <> '-' \n"
                       "group by lo.lab_items_code order by li.lab_items_name"));

    QryLabGroup = makeQuery("QryLabGroup", Conn_HIS);
    QryLabGroup->setSql(QStringLiteral("select * from lab_items_group;"));

    // Returns every X-ray report of :hn, highest xn first. Both dates are shifted 543 years before
    // formatting. The outer joins keep a report whose item, type, side or requesting doctor has no
    // match, with that name NULL.
    QryXray = makeQuery("QryXray", Conn_HIS);
    QryXray->setSql(
        QStringLiteral("SELECT \n"
                       "x.*, \n"
                       "DATE_FORMAT(DATE_ADD(request_date, INTERVAL 543 YEAR),'%d/%m/%Y') as req_date, \n"
                       "DATE_FORMAT(DATE_ADD(report_date, INTERVAL 543 YEAR),'%d/%m/%Y') as rep_date, \n"
                       "i.xray_items_name, \n"
                       "t.NAME AS xray_type_name, \n"
                       "s.NAME AS xray_side_name , \n"
                       "doctor.name as doctor_name \n"
                       "FROM \n"
                       "xray_report x \n"
                       "LEFT OUTER JOIN xray_items i ON i.xray_items_code = x.xray_items_code \n"
                       "LEFT OUTER JOIN xray_type t ON t.xray_type = x.xray_type \n"
                       "LEFT OUTER JOIN xray_side s ON s.xray_side = x.xray_side \n"
                       "Left Outer Join doctor on request_doctor = doctor.code \n"
                       "WHERE \n"
                       "x.hn = :hn \n"
                       "ORDER BY \n"
                       "x.xn DESC"));

    // The PACS button puts its statement here.
    QryExecute = makeQuery("QryExecute", Conn_HIS);
}

} // namespace kelvo
