/*
 * Shows one transfer's progress in the status panels and bar between StartTransferDisplay and
 * EndTransferDisplay, keeping the connection busy in between; OnProgress fills in amount, bar and
 * a rate sampled more than two seconds apart from m_clock, which defaults to a timer started with
 * the display.
 */
#include "transfers/transferdisplay.h"

#include "ftp/connectionstate.h"
#include "transfers/transferstatus.h"

#include <QLocale>

TransferDisplay::TransferDisplay(ConnectionState &state, ITransferStatus &status, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_status(status)
{
    m_timer.start();
    // setClock replaces this; m_timer is started first so elapsed() is valid.
    m_clock = [this] { return m_timer.elapsed(); };
}

void TransferDisplay::StartTransferDisplay(bool folder)
{
    m_state.SetBusy(true);
    m_folder = folder;
    // The first rate sample is position 0 at start time.
    m_sampleTime = m_clock();
    m_samplePosition = 0;
    if (folder)
        m_status.setProgress(0, 0);
    m_status.showProgressBar(true);
    m_status.setText(ITransferStatus::ProgressPanel, QStringLiteral("0"));
    m_status.setText(ITransferStatus::AmountPanel, QString());
    m_status.setText(ITransferStatus::RatePanel, QString());
}

void TransferDisplay::EndTransferDisplay()
{
    m_state.Activity = actIdle;
    m_status.setText(ITransferStatus::ProgressPanel, QStringLiteral("0"));
    for (int panel :
         {ITransferStatus::AmountPanel, ITransferStatus::RatePanel, ITransferStatus::QueuePanel})
        m_status.setText(panel, QString());
    m_status.setProgress(1, 1);
    m_status.showProgressBar(false);
    m_status.refreshCommands();
    m_state.SetBusy(false);
}

void TransferDisplay::OnProgress(qint64 position, qint64 total)
{
    // A file with no total yet shows nothing; a folder still shows its amount.
    if (total == 0 && !m_folder)
        return;
    const qint64 now = m_clock();
    // A total smaller than the position counts as unknown.
    const bool known = total > 0 && total >= position;
    if (!m_folder)
        m_status.setProgress(known ? position : 0, known ? total : 0);
    m_status.setText(ITransferStatus::AmountPanel, amountText(position, known ? total : -1));
    const qint64 elapsed = now - m_sampleTime;
    // 7168 more bytes over 2500 ms give 7 / 2.5 = 2.8 KB/s, then the sample moves on.
    if (elapsed > 2000) {
        m_status.setText(ITransferStatus::RatePanel,
                         rateText(position - m_samplePosition, elapsed));
        m_sampleTime = now;
        m_samplePosition = position;
    }
}

QString TransferDisplay::amountText(qint64 position, qint64 total)
{
    // Truncated to whole KB: 12800 bytes give "12 KB ".
    if (total < 0)
        return QString::number(position / 1024) + QStringLiteral(" KB ");
    return QString::number(position / 1024) + u'/' + QString::number(total / 1024) +
           QStringLiteral(" KB ");
}

QString TransferDisplay::rateText(qint64 bytes, qint64 elapsedMs)
{
    // Bytes are truncated to whole KB first: 7168 bytes over 2000 ms give 7 / 2.0 = 3.5.
    const double rate = double(bytes / 1024) / (double(elapsedMs) / 1000.0);
    return QLocale().toString(rate, 'f', 1) + QStringLiteral(" KB/s ");
}
