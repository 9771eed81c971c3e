#pragma once
// A MySQL/MariaDB connection with the properties the system sets before every connect.

#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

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

    // Opens (throws DatabaseError when it cannot) or closes the connection. Closing a closed
    // connection is harmless.
    void setConnected(bool connected);
    bool connected() const;

    enum StatementKind { Read, Write };
    // Runs statement text (one statement, or several separated by ";" for a batch of reads) and
    // returns the Qt query positioned before its first result. Every statement of the system goes
    // through here, so the rules for a dropped connection live in one place: a read runs once more
    // on a fresh connection, a write is never repeated. Throws DatabaseError; label names the
    // query in messages.
    QSqlQuery exec(const QString& statement, StatementKind kind, const QString& label);

    // The underlying Qt handle, for queries.
    QSqlDatabase database() const;

    // After the server dropped the connection: close and open again with the same values.
    void reconnect();

private:
    QString qtName_;
};

} // namespace kelvo
