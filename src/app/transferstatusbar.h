#pragma once
// TransferStatusBar: the main window's side of the transfers' status display: the status bar
// panels, the progress bar over panel 3, the Transfer Queue panel and the refresh.

#include "transfers/transferstatus.h"

class TMainForm;

class TransferStatusBar final : public ITransferStatus
{
public:
    explicit TransferStatusBar(TMainForm &form)
        : m_form(form)
    {}

    QString text(int panel) const override;
    void setText(int panel, const QString &text) override;
    void showProgressBar(bool shown) override;
    void setProgress(qint64 position, qint64 maximum) override;
    void refreshCommands() override;
    void showQueuePanel() override;

private:
    TMainForm &m_form;
};
