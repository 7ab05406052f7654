#pragma once
// InstanceGuard: keeps one instance per user and settings store. The first start listens on
// a local socket only its user can reach; a later start hands its files over and ends.

#include <QObject>
#include <QString>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

class InstanceGuard : public QObject
{
    Q_OBJECT
public:
    // Marks a hand-over message (the number the older program sent with its command line).
    static constexpr quint32 MessageWord = 2721;
    // How long a later start waits for the guard and for the first instance's answer.
    static constexpr int WaitMs = 5000;

    enum class Outcome {
        First,       // no other instance: this one listens now
        HandedOver,  // another instance took the files (or could not be reached): end now
        Independent, // the other instance did not take them, or there is no private folder
                     // for the guard: run on, without a guard
        Failed       // the guard could not be set up (errorString())
    };

    // The server name for the current user and the settings store kept in `settingsFile`,
    // so a test's private store never meets the user's running program.
    static QString ServerName(const QString &settingsFile);

    explicit InstanceGuard(const QString &serverName, QObject *parent = nullptr);
    ~InstanceGuard() override;

    // The guard step: hands `files` (made absolute) to a running instance or starts listening.
    Outcome Start(const QStringList &files);

    QString serverName() const { return m_serverName; }
    QString errorString() const { return m_error; }
    bool isListening() const;

signals:
    // A later start handed these over (absolute paths, not checked for existence).
    void filesReceived(const QStringList &files);

private:
    enum class Handover { NoServer, Taken, Refused };
    Handover sendFiles(const QStringList &files);
    bool listen();
    void acceptConnection();
    void readMessage(QLocalSocket *socket);

    QString m_serverName;
    QString m_error;
    QLocalServer *m_server = nullptr;
};
