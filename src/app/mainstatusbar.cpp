/*
 * Builds a status bar of fixed-width panels painted by StatusPanel, one panel per layout entry and
 * index, with a hidden progress bar laid inside ProgressPanel. Refresh rewrites the panels from a
 * FrameState each time it is called, and Caption builds the window title from the same state.
 * setWideningText grows a panel to fit its text and then calls fitToWidth, which gives the message
 * panel whatever the other panels leave of the last window width. saveMessage and restoreMessage
 * keep one copy of the message panel's text.
 */
#include "app/mainstatusbar.h"

#include <algorithm>

#include "app/framestate.h"
#include "app/imagelist.h"
#include "common/hg.h"
#include "ftp/remotepath.h"

#include <QApplication>
#include <QPainter>
#include <QProgressBar>

// One panel: a fixed-width cell with its text, a thin divider on its right and, for the
// connection panel, the secure-connection mark at its right edge.
class StatusPanel : public QWidget
{
public:
    // AlignVCenter is always added to the given alignment. The width is fixed so the layout never
    // stretches a panel; only setFixedWidth calls change it.
    StatusPanel(int width, Qt::Alignment alignment, QWidget *parent)
        : QWidget(parent)
        , m_alignment(alignment | Qt::AlignVCenter)
    {
        setFixedWidth(width);
        setMinimumHeight(fontMetrics().height() + 6);
    }

    QString text() const { return m_text; }
    // Equal text returns early so nothing repaints. The tooltip keeps the full text because the
    // painted text may be elided.
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        setToolTip(text);
        update();
    }
    bool secureMark() const { return m_secure; }
    void setSecureMark(bool on)
    {
        if (on != m_secure) {
            m_secure = on;
            update();
        }
    }

protected:
    // A widget laid over the panel (the progress bar) covers it exactly.
    void resizeEvent(QResizeEvent *) override
    {
        // Uses the same inset as the constructor uses for the progress bar: a 100×22 panel gives
        // its child the rectangle at (1,2) with size 97×18.
        for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            child->setGeometry(rect().adjusted(1, 2, -2, -2));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(width() - 1, 3, width() - 1, height() - 4);
        QRect area = rect().adjusted(2, 0, -4, 0);
        if (m_secure) {
            // The mark is 16×16 and placed 3 px inside the right edge, e.g. at x=56 in a 75 px
            // panel, and the text area then ends 2 px left of it, at 54.
            const QRect mark(width() - 2 - 16 - 1, (height() - 16) / 2, 16, 16);
            ImageList::icon(ImageList::SecureMark).paint(&p, mark);
            area.setRight(mark.left() - 2);
        }
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(area, int(m_alignment),
                   fontMetrics().elidedText(m_text, Qt::ElideRight, area.width()));
    }

private:
    Qt::Alignment m_alignment;
    QString m_text;
    bool m_secure = false;
};

MainStatusBar::MainStatusBar(QWidget *parent)
    : QStatusBar(parent)
{
    setObjectName(QStringLiteral("StatusBar"));
    struct Layout
    {
        int width;
        Qt::Alignment alignment;
    };
    // The widths are in pixels, and the entries must follow the panel index order; the message
    // panel's width here is only a start, since fitToWidth replaces it.
    static const Layout layout[PanelCount] = {
        {75, Qt::AlignLeft},   {65, Qt::AlignRight}, {400, Qt::AlignLeft}, {100, Qt::AlignLeft},
        {100, Qt::AlignRight}, {70, Qt::AlignRight}, {80, Qt::AlignLeft},
    };
    for (int i = 0; i < PanelCount; ++i) {
        m_panels[i] = new StatusPanel(layout[i].width, layout[i].alignment, this);
        m_panels[i]->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        addWidget(m_panels[i]);
    }
    m_progress = new QProgressBar(m_panels[ProgressPanel]);
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setTextVisible(false);
    // Set here because the panel's resizeEvent, which keeps the bar covering it, has not run yet.
    m_progress->setGeometry(m_panels[ProgressPanel]->rect().adjusted(1, 2, -2, -2));
    m_progress->hide();
}

QString MainStatusBar::panelText(int index) const
{
    return m_panels[index]->text();
}

void MainStatusBar::setPanelText(int index, const QString &text)
{
    m_panels[index]->setText(text);
}

int MainStatusBar::panelWidth(int index) const
{
    return m_panels[index]->width();
}

void MainStatusBar::setWideningText(int index, const QString &text)
{
    StatusPanel *panel = m_panels[index];
    // The secure mark sits at the right edge and needs its own room beside the text.
    const int mark = panel->secureMark() ? 16 + 4 : 0;
    const int needed = panel->fontMetrics().horizontalAdvance(text) + 10 + mark;
    if (panel->width() < needed) {
        panel->setFixedWidth(needed);
        fitToWidth(m_windowWidth);
    }
    panel->setText(text);
}

QString MainStatusBar::Caption(const FrameState &state, const QString &applicationTitle)
{
    QStringList parts;
    if (const auto &doc = state.activeDocument) {
        QString name = RemotePath::displayText(doc->FileName);
        if (doc->Modified)
            name += QStringLiteral(" \u2022");
        parts << name;
    }
    if (state.Connected) {
        static const char *const protocols[] = {"ftp", "sftp", "ftps"};
        // Out-of-range types clamp to the nearest name, ftp or ftps.
        const int type = std::clamp(state.siteFtpType, 0, 2);
        parts << QStringLiteral("%1 (%2)").arg(state.siteName, QLatin1String(protocols[type]));
    }
    if (parts.isEmpty())
        return applicationTitle;
    // The application name goes after the document name or first otherwise, e.g. "a.html • — App —
    // Home (sftp)"; with neither a document nor a connection, the given title is returned
    // unchanged.
    parts.insert(state.activeDocument ? 1 : 0, QApplication::applicationName());
    return parts.join(QStringLiteral(" \u2014 "));
}

void MainStatusBar::Refresh(const FrameState &state, bool remoteListFocused)
{
    setUpdatesEnabled(false);
    // Set before the text so that setWideningText counts the mark's room.
    m_panels[ConnectionPanel]->setSecureMark(state.Connected && state.siteFtpType == 1);
    setWideningText(ConnectionPanel, state.Connected ? tr("Connected") : QString());
    for (int index : {CaretPanel, MessagePanel, AmountPanel, RatePanel})
        setPanelText(index, QString());

    // "READONLY" names the active document; the queue's progress shares the panel and stays.
    const auto &active = state.activeDocument;
    // The word is cleared only when the panel shows exactly it and the active document is not a
    // read-only text file; any other text in the panel is kept.
    if (!(active && !active->IsImage && active->HasFile && active->ReadOnlyFile) &&
        panelText(StatePanel) == tr("READONLY"))
        setPanelText(StatePanel, QString());

    // The selection summary replaces the document path only while the remote list has focus and
    // Activity is 0; a size that cannot be formatted shows as empty.
    if (remoteListFocused && state.Activity == 0) {
        const QString size = FormatFileSize(state.remoteSelectedBytes, true).value_or(QString());
        setPanelText(MessagePanel,
                     tr("%1 object(s) selected (%2)").arg(state.remoteSelectedCount).arg(size));
    } else if (const auto &doc = state.activeDocument) {
        if (!doc->IsImage) {
            QString path = doc->FileName;
            if (doc->HasFile)
                path = (doc->FromServer ? AddSlash(doc->RemoteFolder) : doc->LocalFolder) +
                       doc->FileName;
            setPanelText(MessagePanel, RemotePath::displayText(path));
            if (doc->HasFile && doc->ReadOnlyFile)
                setPanelText(StatePanel, tr("READONLY"));
            setWideningText(CaretPanel,
                            QStringLiteral("%1: %2  ").arg(doc->caretLine).arg(doc->caretColumn));
            setPanelText(RatePanel, lineBreakName(doc->LineBreaks));
        } else {
            setPanelText(MessagePanel,
                         RemotePath::displayText(AddSlash(doc->RemoteFolder) + doc->FileName));
            setPanelText(
                AmountPanel,
                QStringLiteral("%1 x %2").arg(doc->imageSize.width()).arg(doc->imageSize.height()));
            setPanelText(RatePanel, tr("Zoom: %1%").arg(doc->zoomPercent));
        }
    }
    setUpdatesEnabled(true);
}

void MainStatusBar::fitToWidth(int windowWidth)
{
    m_windowWidth = windowWidth;
    int width = windowWidth - 60;
    // Example: a 1000 px window with the other panels totalling 490 px leaves 1000 − 60 − 490 =
    // 450 px for the message panel, never less than 0.
    for (int panel = 0; panel < PanelCount; ++panel)
        width -= panel == MessagePanel ? 0 : panelWidth(panel);
    m_panels[MessagePanel]->setFixedWidth(qMax(width, 0));
}

void MainStatusBar::saveMessage()
{
    // Only one copy is kept, so a second save overwrites the first.
    m_savedMessage = panelText(MessagePanel);
}

void MainStatusBar::restoreMessage()
{
    setPanelText(MessagePanel, m_savedMessage);
}

QString MainStatusBar::lineBreakName(int style)
{
    switch (style) {
    case lbWindows:
        return tr("Windows");
    case lbUnix:
        return tr("UNIX");
    case lbMac:
        return tr("MAC");
    default:
        return tr("Unknown");
    }
}
