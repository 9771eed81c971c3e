// Catalogue queries: scanned documents, their lists, types and passwords.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupScanQueries() {
    QryPDFOPD = makeQuery("QryPDFOPD", Conn_PDF);
    QryPDFIPD = makeQuery("QryPDFIPD", Conn_PDF);
    QryOPDGroup = makeQuery("QryOPDGroup", Conn_PDF);
    QryIPDGroup = makeQuery("QryIPDGroup", Conn_PDF);
    QryScanList = makeQuery("QryScanList", Conn_PDF);
    QryDoctype = makeQuery("QryDoctype", Conn_PDF);
    QryDocLicense = makeQuery("QryDocLicense", Conn_PDF);
    QryDoctypeList = makeQuery("QryDoctypeList", Conn_PDF);
    QryIPDDetail = makeQuery("QryIPDDetail", Conn_PDF);
    QryPDFExecute = makeQuery("QryPDFExecute", Conn_PDF);
}

} // namespace kelvo
