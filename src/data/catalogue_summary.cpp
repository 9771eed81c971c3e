// Catalogue queries: summary, laboratory and X-ray sheets.
#include "data/datamodule.h"

namespace kelvo {

void TDataModule1::setupSummaryQueries() {
    QryDiag = makeQuery("QryDiag", Conn_HIS);
    QryLab = makeQuery("QryLab", Conn_HIS);
    QryLabCheck = makeQuery("QryLabCheck", Conn_HIS);
    QryLabGroup = makeQuery("QryLabGroup", Conn_HIS);
    QryXray = makeQuery("QryXray", Conn_HIS);
    QryExecute = makeQuery("QryExecute", Conn_HIS);
}

} // namespace kelvo
