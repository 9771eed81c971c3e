#pragma once
// A MySQL/MariaDB connection with the properties the system sets before every connect.

#include "platform/errors.h"

#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

struct st_mysql; // the MariaDB/MySQL client library's connection handle (MYSQL)

namespace kelvo {

class Connection : public QObject {
    Q_OBJECT
public:
    explicit Connection(const QString& objectName, QObject* parent = nullptr);
    ~Connection() override;

    QString Server;
    QString Database;
    QString Username;
    QString Password;
    int Port = 3306;

    // Limits, in seconds. A workstation must not hang on an unreachable server (connect), the
    // server gives up on a lock that another session holds (lock wait), and the client gives up
    // on a server that does not answer (read) only after the server would have given up on any
    // lock, so a statement blocked by a lock ends on the server's side first.
    static constexpr int ConnectTimeout = 5;
    static constexpr int LockWaitTimeout = 10;
    static constexpr int ReadTimeout = 30;
    // The client's read limit of the next open; ReadTimeout unless a test shortens it.
    int readTimeout = ReadTimeout;

    // Opens (throws DatabaseError when it cannot) or closes the connection. Closing a closed
    // connection is harmless. Every session that opens asks the server to give up on locks after
    // LockWaitTimeout at most (sooner where the server's own limit is lower) and takes the
    // server's SQL mode without ONLY_FULL_GROUP_BY.
    void setConnected(bool connected);
    bool connected() const;
    // True when the connection should be open but is not: it was lost and could not be opened
    // again (not one closed on purpose).
    bool lost() const { return wanted_ && !connected(); }

    enum StatementKind { Read, Write };
    // Runs statement text (one statement, or several separated by ";" for a batch of reads) and
    // returns the Qt query positioned before its first result. Every statement of the system goes
    // through here, so the rules for a dropped connection live in one place:
    // - a connection that was open and has been lost (the server restarted, or a statement found
    //   it gone) is opened again before the statement is sent;
    // - a read runs once more on a fresh connection when the connection broke under it;
    // - a write is sent once more only when the server cannot have received it; when it may have
    //   run, it is not repeated and the error says so;
    // - a statement that timed out (a lock held elsewhere, a server that does not answer) is not
    //   run again, and nothing of it stays waiting on the server.
    // A connection closed through setConnected(false), or never opened, is not reopened here.
    // Throws DatabaseError; label names the query in messages.
    QSqlQuery exec(const QString& statement, StatementKind kind, const QString& label);

    // The error of a statement the server gave up on after waiting for another session's lock:
    // the data is busy; such a statement is not run again.
    static DatabaseError lockWaitError(const QString& label, StatementKind kind, const QString& serverText);

    // The client library's own handle of the open connection, for reads that go below the Qt
    // driver; null when closed or on another driver.
    st_mysql* clientHandle() const;

    // The underlying Qt handle, for queries.
    QSqlDatabase database() const;

    // True for the client library's errors of a connection that broke: the server was found gone
    // before a statement was sent, or the connection was lost after it went out.
    static bool isConnectionLost(int nativeCode);
    // A failed statement's error as the system reports it: the server's own words, or "label
    // failed" when it gave none.
    static QString errorText(const QSqlError& err, const QString& label);

    // The server's id of the current session (0 when closed).
    qint64 sessionId() const { return sessionId_; }

    // The session SQL mode the system runs in on a server whose mode is serverMode: the same
    // flags without ONLY_FULL_GROUP_BY (the grouped queries of the catalogue need that) and
    // without ANSI, a shorthand that would bring it back.
    static QString sessionSqlMode(const QString& serverMode);

private:
    // Whether the server has ended this open connection's session: told by the socket where the
    // client library shows it, else by a probe statement. Throws on any other failure of the probe.
    bool sessionEnded();
    void open();
    void setupSession();
    // Reopens a lost connection for a statement; on failure throws the error the user sees.
    void reopenFor(StatementKind kind, const QString& label, bool mayHaveRun);
    // Ends a session on the server from a second connection, so that a statement the client gave
    // up on does not go on waiting there.
    void endSessionOnServer(qint64 id) const;

    QString qtName_;
    // True from a successful open until setConnected(false): a closed connection that should be
    // open is one that was lost, and a statement opens it again.
    bool wanted_ = false;
    qint64 sessionId_ = 0;
};

} // namespace kelvo
