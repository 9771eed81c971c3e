// Catalogue queries: patient header, visit list and visit details.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupRecordQueries() {
    QryPatient = makeQuery("QryPatient", Conn_HIS);
    QryOPD = makeQuery("QryOPD", Conn_HIS);
    QryOPDScreen = makeQuery("QryOPDScreen", Conn_HIS);
    QryDraw = makeQuery("QryDraw", Conn_HIS);
    QryTest = makeQuery("QryTest", Conn_HIS);
    QryDent = makeQuery("QryDent", Conn_HIS);
    QryDrug = makeQuery("QryDrug", Conn_HIS);
    QryOper = makeQuery("QryOper", Conn_HIS);
    QryDiagText = makeQuery("QryDiagText", Conn_HIS);
    QryOpdAllergy = makeQuery("QryOpdAllergy", Conn_HIS);
}

} // namespace kelvo
