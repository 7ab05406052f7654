#pragma once
// TransferDisplay: the transfer progress in the status bar (panels 3, 4 and 5 and the bar
// over panel 3), from StartTransferDisplay to EndTransferDisplay. Every transfer shows it:
// the queue's and the download of a document for editing.

#include <QElapsedTimer>
#include <QObject>

#include <functional>

class ConnectionState;
class ITransferStatus;

class TransferDisplay : public QObject
{
    Q_OBJECT
public:
    // Both must outlive the display.
    TransferDisplay(ConnectionState &state, ITransferStatus &status, QObject *parent = nullptr);

    // Milliseconds since some fixed start; tests pin it.
    void setClock(std::function<qint64()> clock) { m_clock = std::move(clock); }

    // Busy on, a fresh rate sample, the bar shown at 0, amount and rate emptied. A whole
    // folder has no total the display knows: its bar shows it is busy, and the amount is that
    // of the file in transfer.
    void StartTransferDisplay(bool folder = false);
    // Activity idle, panels 3-6 emptied, the bar full and hidden, commands refreshed, busy off.
    void EndTransferDisplay();
    // The client's OnProgress: the bar, "12/40 KB " and, once more than two seconds passed
    // since the last sample, the rate "3.5 KB/s ". A total below the position is no total:
    // "4736 KB " and a busy bar.
    void OnProgress(qint64 position, qint64 total);

    // "12/40 KB ", or "12 KB " without a total (negative).
    static QString amountText(qint64 position, qint64 total);
    static QString rateText(qint64 bytes, qint64 elapsedMs);

private:
    ConnectionState &m_state;
    ITransferStatus &m_status;
    std::function<qint64()> m_clock;
    QElapsedTimer m_timer;
    qint64 m_sampleTime = 0;
    qint64 m_samplePosition = 0;
    bool m_folder = false;
};
