#pragma once
// What the transfers need from the main window, as two small interfaces the application
// implements: the status bar's transfer panels and the settings the commands read.

#include <QString>
#include <QtGlobal>

class ITransferStatus
{
public:
    // The status bar's panels by number.
    enum Panel {
        MessagePanel = 2,
        ProgressPanel = 3,
        AmountPanel = 4,
        RatePanel = 5,
        QueuePanel = 6
    };

    virtual ~ITransferStatus() = default;
    virtual QString text(int panel) const = 0;
    virtual void setText(int panel, const QString &text) = 0;
    // The progress bar laid over panel 3.
    virtual void showProgressBar(bool shown) = 0;
    // Position and maximum; a maximum of 0 or less: no known end, the bar shows it is busy.
    virtual void setProgress(qint64 position, qint64 maximum) = 0;
    // Command enabling and status texts (the main window's refresh).
    virtual void refreshCommands() = 0;
    // The "Transfer Queue" panel shown and in front of its group.
    virtual void showQueuePanel() = 0;
};

class ITransferSettings
{
public:
    virtual ~ITransferSettings() = default;
    // Options "Batch download": several selected rows go to one chosen folder.
    virtual bool BatchDownload() const = 0;
    // The current site's local folder (empty: none).
    virtual QString SiteLocalDir() const = 0;
};
