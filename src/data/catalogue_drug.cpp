// Catalogue queries: drug comparison sheet.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupDrugQueries() {
    QryLeftDrug = makeQuery("QryLeftDrug", Conn_HIS);
    QryRightDrug = makeQuery("QryRightDrug", Conn_HIS);
    QryLeftDrugGrid = makeQuery("QryLeftDrugGrid", Conn_HIS);
    QryRightDrugGrid = makeQuery("QryRightDrugGrid", Conn_HIS);
    QryLeftDrug2 = makeQuery("QryLeftDrug2", Conn_HIS);
}

} // namespace kelvo
