// Catalogue queries: HOSxP login and rights.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupLoginQueries() {
    QryOnlineUser = makeQuery("QryOnlineUser", Conn_HIS);
    QryCanAccess = makeQuery("QryCanAccess", Conn_HIS);
    QryCheckfield = makeQuery("QryCheckfield", Conn_PDF);
    QryAddField = makeQuery("QryAddField", Conn_PDF);
}

} // namespace kelvo
