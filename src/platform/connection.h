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
    // The server itself ends a statement that runs longer than statementTimeLimit() (one second
    // below the client's read limit), so a slow statement is ended and reported for what it is; the
    // client's own limit is left for a server that does not answer at all. Together with a side
    // connection's attempt to end the statement there, a server that does not answer costs an
    // action about 15 seconds.
    static constexpr int ConnectTimeout = 5;
    static constexpr int LockWaitTimeout = 10;
    static constexpr int ReadTimeout = 12;
    static constexpr int SideTimeout = 3;
    // The client's read limit of the next open; ReadTimeout unless a test shortens it.
    int readTimeout = ReadTimeout;
    // The server's limit for one statement of this session, and its lock wait, both below the
    // client's read limit.
    int statementTimeLimit() const;
    int lockWaitLimit() const;

    // Opens (throws DatabaseError when it cannot) or closes the connection. Closing a closed
    // connection is harmless. Every session that opens commits each statement when it returns
    // (autocommit on, whatever the server's default), asks the server to give up on locks after
    // lockWaitLimit() at most (sooner where the server's own limit is lower) and to end a statement
    // after statementTimeLimit(), and takes the server's SQL mode without ONLY_FULL_GROUP_BY.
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
    // - a statement that timed out (a lock held elsewhere, the server's statement limit, a server
    //   that does not answer) is not run again; one the client gave up on is ended on the server
    //   when a side connection can make sure it reaches the same server and the same session;
    // - within one user action (ActionScope), a server found unreachable, not answering or
    //   refusing the login ends the action: the rest of its statements are not sent.
    // A connection closed through setConnected(false), or never opened, is not reopened here.
    // Throws DatabaseError; label names the query in messages.
    QSqlQuery exec(const QString& statement, StatementKind kind, const QString& label);

    // The same rules for a statement sent below the Qt driver (the scan read): beforeSending()
    // makes the connection ready (or throws), and afterFailure() settles a failed statement that
    // took elapsedMs: it throws the error the user sees, or returns when the statement may be
    // sent once more on the connection it opened again (a read that lost its connection, or a
    // write that found the connection gone before it was sent, so the server cannot have it).
    void beforeSending(StatementKind kind, const QString& label);
    void afterFailure(const QString& statement, StatementKind kind, const QString& label, int code,
                      const QString& text, qint64 elapsedMs, bool retried);

    // The words of a failed write that may have run ("It may or may not have been saved"), and
    // the sentence they open when the write is not sent again.
    static const QString MayHaveBeenSavedWords;
    static const QString MayHaveBeenSaved;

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
    // up on does not go on waiting there. The session is ended only when the second connection
    // reached the same server (its identity as read when the session opened) and the session is
    // still running the statement; returns whether it was ended.
    bool endSessionOnServer(qint64 id, const QString& statement) const;
    // The statement-timeout failure after the client gave up on statement: ends it on the server
    // when it can and throws what happened.
    [[noreturn]] void throwUnanswered(const QString& statement, StatementKind kind, const QString& label,
                                      int code);

    QString qtName_;
    // True from a successful open until setConnected(false): a closed connection that should be
    // open is one that was lost, and a statement opens it again.
    bool wanted_ = false;
    qint64 sessionId_ = 0;
    // What the server said it is when the session opened (host, port, server id, data directory).
    QString serverIdentity_;
    bool mariadb_ = true;
};

} // namespace kelvo
