// Catalogue queries: HOSxP login and rights.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupLoginQueries() {
    // The HOSxP user logged in on a computer: onlineuser.servername is the computer's name.
    QryOnlineUser = makeQuery("QryOnlineUser", Conn_HIS);
    QryOnlineUser->setSql(QStringLiteral("select onlineuser.*,opduser.name as fullname from onlineuser \n"
                                         "left join opduser on onlineuser.kskloginname = opduser.loginname\n"
                                         "where servername = :compname"));
    // How many of a user's rows hold a right; :rightname is a LIKE pattern sent as it stands.
    QryCanAccess = makeQuery("QryCanAccess", Conn_HIS);
    QryCanAccess->setSql(QStringLiteral(
        "select count(*) as cc from opduser where loginname=:username and accessright like :rightname"));
    // The admission flag of OPD document rows, added once to the scanned-document database.
    QryCheckfield = makeQuery("QryCheckfield", Conn_PDF);
    QryCheckfield->setSql(QStringLiteral("SHOW COLUMNS FROM `tb_opd` LIKE 'admit';"));
    QryAddField = makeQuery("QryAddField", Conn_PDF);
    QryAddField->setSql(QStringLiteral("ALTER TABLE tb_opd ADD COLUMN `admit` enum('0','1') DEFAULT '0';"));
}

QString TDataModule1::hnDigitSql() {
    return QStringLiteral("select (select sys_value from sys_var where sys_name = 'hn_digit') as hn_digit");
}

QString TDataModule1::vnLockSql() {
    return QStringLiteral("select vn_lock.vn, vn_stat.hn from vn_lock \n"
                          "left join vn_stat on vn_lock.vn = vn_stat.vn\n"
                          "where lock_computer = :computername order by lock_date_time desc limit 1");
}

} // namespace kelvo
