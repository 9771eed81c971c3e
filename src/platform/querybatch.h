#pragma once
// Opens several queries in one round trip: their statements travel to the server together (one
// text of several statements) and each query takes its own result, as if it had opened alone.
//
// fetch() sends the statements and keeps each result without showing anything; deliver(i) then
// hands query i its rows, emitting its reset() and currentChanged() once. Callers deliver in
// their own order and inside their own failure blocks, so each query's failure stays its own:
//
//   QueryBatch batch({dm->QryOPDScreen, dm->QryDraw});
//   batch.fetch();
//   for (int i = 0; i < batch.size(); ++i) {
//       try { batch.deliver(i); } catch (const std::exception& e) { ...report... }
//   }
//
// The server stops a text of several statements at the first one that fails. That statement's
// failure is kept for its query and the statements after it are sent again, so one failing query
// never costs the others their rows. A statement whose result is lost with the connection is sent
// again (with the ones after it) through Connection::exec, which reopens the connection and runs a
// read once more. Only reads belong in a batch.

#include "platform/sqlquery.h"

#include <exception>
#include <vector>

namespace kelvo {

class QueryBatch {
public:
    explicit QueryBatch(const QVector<SqlQuery*>& queries);

    int size() const { return int(slots_.size()); }
    // Sends every query's statement (consecutive queries on one connection in one round trip) and
    // keeps the results. Never throws: a failure is kept for its query.
    void fetch();
    // True when query i's statement failed in fetch().
    bool failed(int i) const { return bool(slots_[size_t(i)].failure); }
    // Query i's rows as fetched (empty when it failed).
    const SqlQuery::Rows& rows(int i) const { return slots_[size_t(i)].rows; }
    // Hands query i its rows (one reset(), one currentChanged()). When its statement failed, the
    // query is closed instead and the failure is thrown (a DatabaseError), for the caller's
    // failure block.
    void deliver(int i);

private:
    struct Slot {
        SqlQuery* query = nullptr;
        QString statement;
        SqlQuery::Rows rows;
        std::exception_ptr failure;
    };
    // Sends the statements from first to the end of the run on one connection; returns the index
    // of the first statement that still needs sending.
    int sendFrom(int first, int end, int& resentAfterLoss);

    std::vector<Slot> slots_;
};

} // namespace kelvo
