#pragma once
// A MySQL/MariaDB connection with the properties the system sets before every connect.

#include <QObject>
#include <QSqlDatabase>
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

    // The underlying Qt handle, for queries.
    QSqlDatabase database() const;

    // After the server dropped the connection: close and open again with the same values.
    void reconnect();

private:
    QString qtName_;
};

} // namespace kelvo
