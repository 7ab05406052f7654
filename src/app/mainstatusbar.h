#pragma once
// MainStatusBar: the main window's status bar of seven fixed panels (connection, caret,
// message, progress, amounts, rate or line breaks, read-only or queue progress) and the status
// refresh that fills them from the frame's state.

#include <optional>
#include <QStatusBar>

class QProgressBar;
class StatusPanel;
struct FrameState;

class MainStatusBar : public QStatusBar
{
    Q_OBJECT
public:
    static constexpr int PanelCount = 7;
    enum Panel {
        ConnectionPanel,
        CaretPanel,
        MessagePanel,
        ProgressPanel,
        AmountPanel,
        RatePanel,
        StatePanel
    };

    explicit MainStatusBar(QWidget *parent = nullptr);

    QString panelText(int index) const;
    void setPanelText(int index, const QString &text);
    // Like setPanelText, and the panel widens (never narrows) to show all of `text`; panel 2
    // gives up the room.
    void setWideningText(int index, const QString &text);
    int panelWidth(int index) const;

    // The transfer progress bar, laid over panel 3; hidden until a transfer shows it.
    QProgressBar *progressBar() const { return m_progress; }

    // The status refresh. Panel texts change as one batch; panel 6 is left alone unless the
    // active text document is read-only.
    void Refresh(const FrameState &state, bool remoteListFocused);
    // The window caption, as desktop editors write it: the document with a mark while its
    // text is modified, the program, the connected site and protocol
    // ("index.php • — Quarnetix — Shared (sftp)"); `applicationTitle` alone when there is
    // neither a document nor a connection.
    static QString Caption(const FrameState &state, const QString &applicationTitle);

    // Panel 2 takes what the window's width leaves: width - panels 0, 1 and 3-6 - 60 (at
    // first width - panel 0 - panel 1 - 410).
    void fitToWidth(int windowWidth);

    // Keeps panel 2's text while a transfer writes there, and puts it back afterwards.
    void saveMessage();
    void restoreMessage();

    // The name shown for a document's line-break style.
    static QString lineBreakName(int style);

private:
    StatusPanel *m_panels[PanelCount] = {};
    QProgressBar *m_progress;
    QString m_savedMessage;
    int m_windowWidth = 0;
};
