// Catalogue queries: patient header, visit list and visit details.
#include "data/datamodule.h"

namespace kelvo {

// Every query here runs on the HIS connection and takes :hn or :vn. QryDrug is the only one set to
// follow another query.
void TDataModule1::setupRecordQueries() {
    QryPatient = makeQuery("QryPatient", Conn_HIS);
    // Sex 1 gives 'ชาย' and any other value 'หญิง'. An empty drugallergy shows the placeholder,
    // but a null one stays null. Age counts whole years, so a patient one day short of 24 shows
    // 23. Expiry and birthday always get 543 years added. A patient with several ptcardno rows
    // yields one row per card.
    QryPatient->setSql(QStringLiteral(
        "select patient.hn,concat(pname,fname,' ',lname) as fullname,patient.cid,\n"
        "if(patient.sex=1,'ชาย','หญิง') as sex,\n"
        "concat(TIMESTAMPDIFF(year,birthday,now()),'  ปี') as age_year,\n"
        "if(drugallergy='','ไม่ได้ระบุ',drugallergy) as drugallergy,\n"
        "pttype.name as pttype,\n"
        "DATE_FORMAT(DATE_ADD(ptcardno.expiredate, INTERVAL 543 Year),'%d/%m/%Y') as expiredate,\n"
        "ptcardno.cardno,occupation.name as occupation,patient.hometel,\n"
        "DATE_FORMAT(DATE_ADD(birthday, INTERVAL 543 Year),'%d/%m/%Y') as birthday,\n"
        "marrystatus.name as marrystatus,patient_image.image\n"
        "from patient\n"
        "left join occupation on patient.occupation = occupation.occupation\n"
        "left join pttype on patient.pttype = pttype.pttype\n"
        "left join marrystatus on patient.marrystatus = marrystatus.code\n"
        "left join patient_image on patient.hn = patient_image.hn\n"
        "left join ptcardno on patient.hn = ptcardno.hn\n"
        "where patient.hn = :hn"));

    QryOPD = makeQuery("QryOPD", Conn_HIS);
    // Datelist adds 543 only to years below 2400: a stored 2023 shows as 2566 and a stored 2566
    // stays. Group by vn folds rows that the joins multiply, such as several screen_doctor rows,
    // into one per visit. The newest visits come first.
    QryOPD->setSql(QStringLiteral(
        "select ovst.hn,\n"
        "DATE_FORMAT(if(year(ovst.vstdate)<2400,DATE_ADD(ovst.vstdate, INTERVAL 543 YEAR),ovst.vstdate),"
        "'%d/%m/%Y') as datelist,\n"
        "ovst.vstdate,ovst.vn,vsttime,an,clinic_visit.clinic,pttype.name as pttype,vn_stat.pttypeno,\n"
        "DATE_FORMAT(DATE_ADD(vn_stat.pttype_expire, INTERVAL 543 Year),'%d/%m/%Y') as pttype_expire,\n"
        "concat(hospcode.hosptype,hospcode.name) as hmain,diag_text,pdx,icd101.name as pdxname,\n"
        "visit_type.visit_type_name,doctor.name as doctor,opduser.name as staff,\n"
        "scdoc.name as screen_doctor,doctor2.name as commmand_doctor,ovst.spclty,p.clinic as illness,\n"
        "oper_note,sp.name as spcltyname\n"
        "from ovst\n"
        "left join clinic_visit on ovst.vn = clinic_visit.vn and ovst.hn = clinic_visit.hn\n"
        "left join hospcode on ovst.hospmain = hospcode.hospcode\n"
        "left join pttype on ovst.pttype = pttype.pttype\n"
        "left join vn_stat on ovst.vn = vn_stat.vn\n"
        "left join icd101 on vn_stat.pdx = icd101.code\n"
        "left join visit_type on ovst.visit_type = visit_type.visit_type\n"
        "left join doctor on ovst.doctor = doctor.code\n"
        "left join doctor doctor2 on ovst.command_doctor = doctor2.code\n"
        "left join opduser on ovst.staff = opduser.loginname\n"
        "left join screen_doctor on ovst.vn = screen_doctor.vn\n"
        "left join opduser scdoc on screen_doctor.staff = scdoc.loginname\n"
        "left join er_regist on ovst.vn = er_regist.vn\n"
        "left join patient p on ovst.hn = p.hn\n"
        "left join spclty sp on ovst.spclty = sp.spclty\n"
        "where ovst.hn  =:hn group by vn order by vstdate desc"));

    // The bp text joins the rounded pressures, so bps 120.6 and bpd 79.4 show as "121/79".
    QryOPDScreen = makeQuery("QryOPDScreen", Conn_HIS);
    QryOPDScreen->setSql(QStringLiteral(
        "select opdscreen.vn,temperature,pulse,rr,concat(round(bps),'/',round(bpd)) as bp,\n"
        "bw,height,bmi,bps,bpd,fbs,waist,smoking_type.smoking_type_name,drinking_type.drinking_type_name,\n"
        "cc,symptom,hpi,pmh,sh,ros,fh,pe,pe_ga,pe_ga_text,pe_heent,pe_heent_text,pe_lung,pe_lung_text,\n"
        "pe_ext,pe_ext_text,pe_heart,pe_heart_text,pe_ab,pe_ab_text,pe_neuro,pe_neuro_text\n"
        "from opdscreen \n"
        "left join smoking_type on opdscreen.smoking_type_id = smoking_type.smoking_type_id\n"
        "left join drinking_type on opdscreen.drinking_type_id = drinking_type.drinking_type_id\n"
        "where opdscreen.vn = :vn order by vstdate desc"));

    // Every column of the visit's pe_image rows.
    QryDraw = makeQuery("QryDraw", Conn_HIS);
    QryDraw->setSql(QStringLiteral("select * from pe_image where vn = :vn"));

    QryTest = makeQuery("QryTest", Conn_HIS);
    // Results reach the visit through lab_head. Only confirmed ('Y') results that are neither null
    // nor empty are kept, ordered by the item's display order and then its name.
    QryTest->setSql(QStringLiteral(
        "select lab_items_name_ref,lab_items_name,lab_order_result,i.lab_items_unit,i.lab_items_normal_value "
        "\n"
        "from lab_order l\n"
        "left join lab_head h on l.lab_order_number = h.lab_order_number \n"
        "left join lab_items i on l.lab_items_code = i.lab_items_code\n"
        "where  h.vn = :vn\n"
        "and l.lab_order_result is not null \n"
        "and l.lab_order_result<>'' \n"
        "and l.confirm='Y'\n"
        "order by i.display_order,i.lab_items_name"));

    // The visit's dental notes.
    QryDent = makeQuery("QryDent", Conn_HIS);
    QryDent->setSql(QStringLiteral("select dental_note from dt_list where vn = :vn"));

    // Same columns and joins as the comparison sheet's charge-line query in setupDrugQueries.
    QryDrug = makeQuery("QryDrug", Conn_HIS);
    QryDrug->setSql(QStringLiteral("select opitemrece.vn,rxdate,concat(s_drugitems.name,' ',\n"
                                   "s_drugitems.strength,' ',\n"
                                   "s_drugitems.units) as name,\n"
                                   "opitemrece.qty,s_drugitems.units,\n"
                                   "drugusage.name1,drugusage.name2,drugusage.name3\n"
                                   ",opitemrece.unitprice,sum_price,opitemrece.paidst\n"
                                   "from opitemrece \n"
                                   "left join s_drugitems on opitemrece.icode = s_drugitems.icode\n"
                                   "left join drugusage on opitemrece.drugusage = drugusage.drugusage \n"
                                   "where opitemrece.vn =:vn"));
    // The order lines follow the visit list: a move to another visit reruns the query with its vn.
    QryDrug->setMaster(QryOPD, QStringLiteral("vn"), QStringLiteral("vn"));

    // The visit's procedures, each with its name, ICD-9-CM code, cost, times and the doctor's
    // name.
    QryOper = makeQuery("QryOper", Conn_HIS);
    QryOper->setSql(QStringLiteral(
        "select er_regist_oper.er_oper_code,er_oper_code.name as opername,doctor.name as staff,\n"
        "begin_time,end_time,er_regist_oper.oper_cost,er_oper_code.icd9cm\n"
        "from er_regist_oper\n"
        "left join er_oper_code on  er_regist_oper.er_oper_code = er_oper_code.er_oper_code\n"
        "left join doctor on er_regist_oper.doctor = doctor.code\n"
        "where er_regist_oper.vn = :vn"));

    // Codes holding a capital letter, such as "I10", take their name from icd101, and all-digit
    // codes, such as "8952", from icd9cm1. An empty code matches neither branch and is left out.
    // UNION drops duplicate rows, and the final order by diagtype sorts both branches together.
    QryDiagText = makeQuery("QryDiagText", Conn_HIS);
    QryDiagText->setSql(
        QStringLiteral("select d.*,t.name as diagtype_name,i.name as icd10_name,dt.name from ovstdiag d \n"
                       "left outer join diagtype t on t.diagtype = d.diagtype \n"
                       "left outer join doctor dt on d.doctor = dt.code \n"
                       "left outer join icd101 i on i.code = d.icd10  \n"
                       "where d.vn = :vn and icd10  REGEXP '[A-Z]'\n"
                       "union\n"
                       "(select d.*,t.name as diagtype_name,i.name as icd10_name,dt.name from ovstdiag d \n"
                       "left outer join diagtype t on t.diagtype = d.diagtype \n"
                       "left outer join doctor dt on d.doctor = dt.code \n"
                       "left outer join icd9cm1 i on i.code = d.icd10  \n"
                       "where d.vn = :vn and icd10  REGEXP '^[0-9]+$')\n"
                       "order by diagtype"));

    // The explicit null test keeps agents whose no_alert is null, since a null compared with 'Y'
    // by <> is not true.
    QryOpdAllergy = makeQuery("QryOpdAllergy", Conn_HIS);
    QryOpdAllergy->setSql(QStringLiteral(
        "select agent from opd_allergy where hn = :hn   and (no_alert<>'Y' or no_alert is null) "));
}

} // namespace kelvo
