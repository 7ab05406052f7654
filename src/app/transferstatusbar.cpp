#include "app/transferstatusbar.h"

#include "app/dockpanels.h"
#include "app/mainform.h"
#include "app/mainstatusbar.h"

#include <QDockWidget>
#include <QProgressBar>

#include <limits>

QString TransferStatusBar::text(int panel) const
{
    return m_form.mainStatusBar()->panelText(panel);
}

void TransferStatusBar::setText(int panel, const QString &text)
{
    // Amounts, rates and the queue's counter are shown whole ("997.1 KB/s ", "12/40 files
    // transfered"); the message panel gives up the room.
    if (panel == AmountPanel || panel == RatePanel || panel == QueuePanel)
        m_form.mainStatusBar()->setWideningText(panel, text);
    else
        m_form.mainStatusBar()->setPanelText(panel, text);
}

void TransferStatusBar::showProgressBar(bool shown)
{
    m_form.mainStatusBar()->progressBar()->setVisible(shown);
}

void TransferStatusBar::setProgress(qint64 position, qint64 maximum)
{
    // The bar counts in int: large files go in kilobytes.
    const int shift = maximum > std::numeric_limits<int>::max() ? 10 : 0;
    QProgressBar *bar = m_form.mainStatusBar()->progressBar();
    // No maximum: the bar shows it is busy.
    if (maximum <= 0) {
        bar->setRange(0, 0);
        return;
    }
    // Maximum first: a bar ignores a value beyond its current maximum.
    bar->setRange(0, int(maximum >> shift));
    bar->setValue(int(position >> shift));
}

void TransferStatusBar::refreshCommands()
{
    m_form.Refresh();
}

// In front of its group, without taking the focus from where the user works.
void TransferStatusBar::showQueuePanel()
{
    DockPanels *panels = m_form.panels();
    panels->setShown(DockPanels::TransferQueue, true);
    panels->dock(DockPanels::TransferQueue)->raise();
}
