#include "platform/querybatch.h"
#include "platform/actionscope.h"
#include "platform/errors.h"

#include <QSqlError>

namespace kelvo {

QueryBatch::QueryBatch(const QVector<SqlQuery*>& queries) {
    slots_.resize(size_t(queries.size()));
    for (int i = 0; i < queries.size(); ++i)
        slots_[size_t(i)].query = queries[i];
}

void QueryBatch::fetch() {
    for (Slot& s : slots_) {
        s.rows = {};
        s.failure = nullptr;
        s.statement = s.query->openingStatement();
    }
    int resentAfterLoss = -1;
    int next = 0;
    while (next < size()) {
        Connection* connection = slots_[size_t(next)].query->connection();
        int end = next + 1;
        while (end < size() && slots_[size_t(end)].query->connection() == connection)
            ++end;
        next = sendFrom(next, end, resentAfterLoss);
    }
    // A statement refused for a value that its column's character set cannot hold runs again on
    // its own, where the query settles such values and finds nothing for them.
    for (Slot& s : slots_) {
        if (!s.failure)
            continue;
        try {
            std::rethrow_exception(s.failure);
        } catch (const DatabaseError& e) {
            if (!isCollationRefusal(e.nativeCode()))
                continue;
        } catch (...) {
            continue;
        }
        try {
            s.rows = s.query->fetchRows();
            s.failure = nullptr;
        } catch (...) {
            s.failure = std::current_exception();
        }
    }
}

int QueryBatch::sendFrom(int first, int end, int& resentAfterLoss) {
    Slot& head = slots_[size_t(first)];
    Connection* connection = head.query->connection();
    if (!connection) {
        head.failure = std::make_exception_ptr(
            DatabaseError(QStringLiteral("%1: no connection").arg(head.query->objectName())));
        return first + 1;
    }
    QString text;
    for (int i = first; i < end; ++i) {
        if (i > first)
            text += QStringLiteral("\n;\n"); // on a line of its own: a trailing comment cannot swallow it
        text += slots_[size_t(i)].statement;
    }
    QSqlQuery result;
    try {
        result = connection->exec(text, Connection::Read, head.query->objectName());
    } catch (...) {
        // The first statement failed (the connection's own rules for a lost connection have run).
        head.failure = std::current_exception();
        if (connection->lost()) {
            // The server could not be reached again: each statement after it would only wait for
            // another connect attempt to fail. They are not sent, and each query says why.
            QString reason;
            try {
                std::rethrow_exception(head.failure);
            } catch (const std::exception& e) {
                reason = errorText(e);
            }
            for (int i = first + 1; i < end; ++i) {
                Slot& s = slots_[size_t(i)];
                // The first failure says what happened, once.
                s.failure = std::make_exception_ptr(
                    ActionAbandoned(QStringLiteral("%1: not sent, the server could not be reached: %2")
                                        .arg(s.query->objectName(), reason)));
            }
            return end;
        }
        return first + 1;
    }
    for (int i = first;;) {
        slots_[size_t(i)].rows = SqlQuery::readRows(result);
        if (++i == end)
            return end;
        if (result.nextResult())
            continue;
        const QSqlError err = result.lastError();
        result.finish();
        const int code = err.nativeErrorCode().toInt();
        if (Connection::isConnectionLost(code) && resentAfterLoss != i) {
            // The connection went while this statement ran: send it again with the rest.
            resentAfterLoss = i;
            return i;
        }
        Slot& failed = slots_[size_t(i)];
        // Reported as the same statement sent alone reports it: the driver's words for a later
        // statement of a batch ("next query") mean nothing to the user.
        const QString label = failed.query->objectName();
        const QString message = err.type() == QSqlError::NoError
                                    ? QStringLiteral("%1: the server returned no result").arg(label)
                                    : Connection::errorText(err, label);
        failed.failure = std::make_exception_ptr(DatabaseError(message, code));
        return i + 1;
    }
}

void QueryBatch::deliver(int i) {
    Slot& s = slots_[size_t(i)];
    if (s.failure) {
        s.query->close();
        std::rethrow_exception(s.failure);
    }
    s.query->openWith(std::move(s.rows));
    s.rows = {};
}

} // namespace kelvo
