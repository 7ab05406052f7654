// DocumentManager: the editor's events and keys, the editing commands of the Edit and Tools
// menus, printing, the previews and the check for files changed by other programs.

#include "common/dialogrunner.h"
#include "common/prompter.h"
#include "documents/documentmanager.h"
#include "documents/documenttext.h"
#include "documents/editoraccessibility.h"
#include "documents/highlighters.h"
#include "documents/imageview.h"
#include "ftp/ftpclient.h"
#include "ftp/ftplog.h"
#include "ftp/remotepath.h"
#include "tools/inputdialog.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <Qsci/qscilexer.h>
#include <Qsci/qsciprinter.h>
#include <Qsci/qsciscintilla.h>
#include <QTabBar>
#include <QTabWidget>
#include <QUrl>

#include <algorithm>

#include <filesystem>

namespace {

bool exactly(const QKeyEvent *event, Qt::KeyboardModifiers modifiers)
{
    // Keypad is masked out so Ctrl+Enter on the number pad counts like Ctrl+Return; any other
    // extra modifier, such as Alt, makes the match fail.
    return (event->modifiers() & ~Qt::KeypadModifier) == modifiers;
}

// The page furniture of a printout: the document's title in the header.
class DocumentPrinter : public QsciPrinter
{
public:
    // Print() asks for HighResolution; the screen-resolution default serves the plain-printer path
    // in PrintDocument, which copies another printer's settings into this one.
    explicit DocumentPrinter(QPrinter::PrinterMode mode = QPrinter::ScreenResolution)
        : QsciPrinter(mode)
    {}
    // Printed at the left of each header; PrintDocument sets it to the document's display name.
    QString title;
    // PrintDocument replaces this only when the editor's font reports a positive point size, so a
    // pixel-sized font keeps 10.
    qreal pointSize = 10; // the document's text size

    // The header line (name and page number) in the document's own size, measured on the
    // printer (a pixel size would shrink to nothing at 1200 dpi), with half a line of gap.
    void formatPage(QPainter &painter, bool drawing, QRect &area, int pagenr) override
    {
        QFont font(QStringLiteral("Sans Serif"));
        font.setPointSizeF(pointSize);
        // Measuring on the painter's device gives the height in printer pixels, so the header
        // scales with the printer's resolution.
        const QFontMetrics metrics(font, painter.device());
        const int header = metrics.height() * 3 / 2;
        // The header is painted only when the page is really drawn, but the area shrinks either
        // way, so measured and drawn pages break at the same lines.
        if (drawing) {
            painter.save();
            painter.setFont(font);
            painter.setPen(Qt::black);
            const QRect line(area.left(), area.top(), area.width(), metrics.height());
            painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, title);
            painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, QString::number(pagenr));
            painter.restore();
        }
        // Moving the top down is what keeps the document text from overlapping the header.
        area.setTop(area.top() + header);
    }
};

} // namespace

// --- Editor events ---------------------------------------------------------------------------

void DocumentManager::bindEditor(TMyTab *tab)
{
    // The lambdas below keep `tab`, so the editor and its tab must stay paired for as long as the
    // connections live.
    QsciScintilla *editor = tab->Editor;
    editor->installEventFilter(this);
    EditorAccessibility::attach(editor);
    // The signal's flag is ignored; the tab mark follows IsModified(tab), which may weigh more
    // than the editor's own flag.
    connect(editor, &QsciScintilla::modificationChanged, this, [this, tab](bool) {
        SetModifiedMark(tab, IsModified(tab));
        refresh();
    });
    connect(editor, &QsciScintilla::cursorPositionChanged, this, [this] { emit caretMoved(); });
    connect(editor, &QsciScintilla::selectionChanged, this, [this] { emit caretMoved(); });
    // The menu is built anew for each request, so the enabled states reflect the clipboard and
    // selection of that moment.
    connect(editor, &QWidget::customContextMenuRequested, this, [this, tab](const QPoint &pos) {
        QMenu menu;
        QsciScintilla *e = tab->Editor;
        QAction *paste = menu.addAction(tr("&Paste"), e, &QsciScintilla::paste);
        QAction *cut = menu.addAction(tr("C&ut"), e, &QsciScintilla::cut);
        QAction *copy = menu.addAction(tr("&Copy"), e, &QsciScintilla::copy);
        // Paste is offered only when the clipboard holds text.
        paste->setEnabled(QApplication::clipboard()->mimeData() &&
                          QApplication::clipboard()->mimeData()->hasText());
        cut->setEnabled(e->hasSelectedText());
        copy->setEnabled(e->hasSelectedText());
        // The frame's extra actions follow a separator, and only when there are any.
        const QList<QAction *> items = m_frame.PopupActions();
        if (!items.isEmpty()) {
            menu.addSeparator();
            menu.addActions(items);
        }
        menu.exec(e->mapToGlobal(pos));
    });
}

// Installed both on the tab bar and on each bound editor; any other object, or an editor with no
// tab, gets the default handling.
bool DocumentManager::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_pages->tabBar())
        return tabStripEvent(event) || QObject::eventFilter(watched, event);
    auto *editor = qobject_cast<QsciScintilla *>(watched);
    TMyTab *tab = editor ? tabOf(editor) : nullptr;
    if (!tab)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    // Accepting ShortcutOverride makes Qt deliver the key to the editor as a KeyPress instead of
    // firing a menu shortcut; this list must match the keys editorKey handles.
    case QEvent::ShortcutOverride: {
        // Our editor keys must reach the editor even where a menu shortcut shares them.
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return ||
             key->key() == Qt::Key_Enter) &&
            exactly(key, Qt::ControlModifier)) {
            event->accept();
            return true;
        }
        if (key->key() == Qt::Key_D && exactly(key, Qt::ControlModifier | Qt::ShiftModifier)) {
            event->accept();
            return true;
        }
        break;
    }
    // Every key press ends in refresh(), consumed or not, so menu states follow the edit.
    case QEvent::KeyPress: {
        const bool consumed = editorKey(tab, static_cast<QKeyEvent *>(event));
        refresh();
        return consumed;
    }
    // Refreshing on focus brings the commands in line with the editor that just became active.
    case QEvent::FocusIn:
        refresh();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Scintilla would store a character Latin-1 lacks as "?". The user hears of it and may turn
// the document into UTF-8 (its text kept, the character then typed); otherwise nothing is
// typed.
bool DocumentManager::refusedByEncoding(TMyTab *tab, const QString &typed)
{
    // Only Latin-1 documents can refuse a character; empty key text, such as a bare modifier, is
    // never refused.
    if (tab->Encoding != DocumentEncoding::Latin1 || typed.isEmpty())
        return false;
    // The first character above 0xFF is the one Latin-1 lacks; everything before it fits.
    const auto outside =
        std::find_if(typed.cbegin(), typed.cend(), [](QChar c) { return c.unicode() > 0xff; });
    if (outside == typed.cend())
        return false;
    // A character beyond the Basic Multilingual Plane is a surrogate pair, so two code units are
    // taken to show it whole.
    const QString character =
        typed.mid(outside - typed.cbegin(), outside->isHighSurrogate() ? 2 : 1);
    const auto answer =
        m_prompter.message(Prompter::Icon::Question, applicationTitle(),
                           tr("%1 is stored as Latin-1 (ISO 8859-1), which cannot hold \"%2\".\n"
                              "Convert the document to UTF-8?")
                               .arg(RemotePath::displayText(tab->FileName), character),
                           Prompter::Yes | Prompter::No, Prompter::Yes);
    // Any answer but Yes swallows the key, so nothing is typed and the document stays Latin-1.
    if (answer != Prompter::Yes)
        return true;
    QsciScintilla *editor = tab->Editor;
    // Each Latin-1 byte is one character, so decoding as Latin-1 and encoding as UTF-8 keeps the
    // text exactly.
    const QByteArray latin1 = DocumentText::editorBytes(*editor);
    // Caret and first visible line are saved because replacing the whole text resets both.
    const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long first = editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    const QByteArray utf8 = QString::fromLatin1(latin1).toUtf8();
    DocumentText::setEditorBytes(*editor, utf8, DocumentEncoding::Utf8, tab->LineBreaks);
    tab->Encoding = DocumentEncoding::Utf8;
    // The old caret is a Latin-1 byte offset; the UTF-8 length of the text before it gives the new
    // offset, e.g. "café" then the caret at 4 becomes 5, since é takes two bytes.
    editor->SendScintilla(
        QsciScintillaBase::SCI_GOTOPOS,
        static_cast<unsigned long>(QString::fromLatin1(latin1.left(caret)).toUtf8().size()));
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, first);
    // The text now differs from the file's bytes even before the character arrives.
    editor->setModified(true);
    SetModifiedMark(tab, true);
    // False lets the key reach the editor, which now types the character into the UTF-8 text.
    return false;
}

// Returns true when the key is used up here and must not reach the editor.
bool DocumentManager::editorKey(TMyTab *tab, QKeyEvent *event)
{
    QsciScintilla *editor = tab->Editor;
    if (refusedByEncoding(tab, event->text()))
        return true;
    const bool html = Highlighters::IsHtmlLike(tab->Highlighter);
    if (event->key() == Qt::Key_Space && exactly(event, Qt::ControlModifier)) {
        // The space is dropped in every document; HTML gets a non-breaking space.
        if (html)
            editor->replaceSelectedText(QStringLiteral("&nbsp;"));
        return true;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        exactly(event, Qt::ControlModifier)) {
        if (html)
            editor->replaceSelectedText(QStringLiteral("<br/>"));
        return false; // the line break follows as usual
    }
    // The selection or line is duplicated and the key goes no further.
    if (event->key() == Qt::Key_D && exactly(event, Qt::ControlModifier | Qt::ShiftModifier)) {
        DuplicateSelectionOrLine(editor);
        return true;
    }
    return false;
}

// Only mouse presses on a tab are handled; presses on the strip's empty part pass on.
bool DocumentManager::tabStripEvent(QEvent *event)
{
    if (event->type() != QEvent::MouseButtonPress)
        return false;
    auto *mouse = static_cast<QMouseEvent *>(event);
    const int index = m_pages->tabBar()->tabAt(mouse->position().toPoint());
    TMyTab *tab = tabAt(index);
    if (!tab)
        return false;
    // A middle click closes the tab under the pointer, not the current one.
    if (mouse->button() == Qt::MiddleButton) {
        CloseDocument(tab);
        return true;
    }
    if (mouse->button() == Qt::RightButton) {
        // The tab is made current first so the menu's commands act on the document that was
        // clicked.
        m_pages->setCurrentIndex(index);
        // The editor's own context menu is reused by emitting its signal, with the point mapped
        // into editor coordinates because the menu maps it back to global.
        if (tab->Editor && !tab->IsImage)
            emit tab->Editor->customContextMenuRequested(
                tab->Editor->mapFromGlobal(mouse->globalPosition().toPoint()));
        return true;
    }
    return false;
}

void DocumentManager::DuplicateSelectionOrLine(QsciScintilla *editor)
{
    const long start = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART);
    const long end = editor->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND);
    // With nothing selected, Scintilla duplicates the caret's line itself.
    if (start == end) {
        editor->SendScintilla(QsciScintillaBase::SCI_LINEDUPLICATE);
        return;
    }
    const QByteArray text = editor->bytes(start, end).chopped(1); // bytes() ends with a NUL
    editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    // The copy is inserted before the selection, so the original text shifts right by the copy's
    // length.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start, start);
    editor->SendScintilla(QsciScintillaBase::SCI_ADDTEXT, static_cast<uintptr_t>(text.size()),
                          text.constData());
    // The original, now the second copy, is reselected: a 5-byte selection at 10 leaves the copy
    // at 10–15 and selects 15–20.
    editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, start + text.size(),
                          start + 2 * text.size());
    // Begin and end make insert and reselect one undo step.
    editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
}

// --- Commands --------------------------------------------------------------------------------

void DocumentManager::Undo()
{
    if (QsciScintilla *e = ActiveEditor())
        e->undo();
}

void DocumentManager::Redo()
{
    if (QsciScintilla *e = ActiveEditor())
        e->redo();
}

void DocumentManager::Delete()
{
    // Without a selection nothing is deleted, unlike the editor's Delete key.
    if (QsciScintilla *e = ActiveEditor(); e && e->hasSelectedText())
        e->removeSelectedText();
}

void DocumentManager::Cut()
{
    if (QsciScintilla *e = ActiveEditor())
        e->cut();
}

void DocumentManager::Copy()
{
    if (QsciScintilla *e = ActiveEditor())
        e->copy();
}

void DocumentManager::Paste()
{
    if (QsciScintilla *e = ActiveEditor())
        e->paste();
}

void DocumentManager::SelectAll()
{
    if (QsciScintilla *e = ActiveEditor())
        e->selectAll();
}

void DocumentManager::GotoLine()
{
    QsciScintilla *editor = ActiveEditor();
    if (!editor)
        return;
    TmyDialog dialog(m_pages->window());
    dialog.Prepare(tr("Go to Line Number"), tr("Line number"));
    // Cancel or an empty entry leaves the caret where it is.
    if (m_dialogs.exec(dialog) != QDialog::Accepted || dialog.text().isEmpty())
        return;
    bool ok = false;
    const qint64 n = dialog.text().trimmed().toLongLong(&ok);
    GotoLineNumber(ok ? n : 0);
}

void DocumentManager::GotoLineNumber(qint64 line)
{
    QsciScintilla *editor = ActiveEditor();
    if (!editor)
        return;
    const qint64 last = editor->lines();
    // The 1-based line is clamped to the document and made 0-based: 0 goes to index 0, and 500 in
    // a 120-line document to index 119; qMax keeps the range valid when lines() is 0.
    const long index = static_cast<long>(std::clamp<qint64>(line, 1, qMax<qint64>(last, 1)) - 1);
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, index);
    editor->setFocus();
}

void DocumentManager::MatchBracket()
{
    if (QsciScintilla *e = ActiveEditor())
        e->moveToMatchingBrace();
}

void DocumentManager::ToggleWordWrap()
{
    QsciScintilla *e = ActiveEditor();
    if (!e)
        return;
    // Wrapping is switched on only when it is currently off; any wrap mode counts as on.
    const bool on = e->wrapMode() == QsciScintilla::WrapNone;
    e->setWrapMode(on ? QsciScintilla::WrapWord : QsciScintilla::WrapNone);
    emit wordWrapToggled(on);
    refresh();
}

void DocumentManager::ConvertTabsToSpaces()
{
    QsciScintilla *e = ActiveEditor();
    if (!e)
        return;
    const QByteArray text = DocumentText::editorBytes(*e);
    if (!text.contains('\t'))
        return;
    // Each tab becomes the same number of spaces, not padding to the next stop: "a\tb" at width 4
    // gives "a" plus four spaces plus "b"; qMax keeps a zero width from deleting tabs.
    const QByteArray spaces(qMax(1, e->tabWidth()), ' ');
    QByteArray converted = text;
    converted.replace('\t', spaces);
    // One undoable step that keeps the caret's line.
    const int line = e->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION,
                                      e->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
    e->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    // The target spans the whole document, so the replace is a single edit that one undo reverts.
    e->SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, 0L, static_cast<long>(text.size()));
    e->SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<uintptr_t>(converted.size()),
                     converted.constData());
    e->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    e->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, line);
}

void DocumentManager::SetLineBreaks(LineBreakStyle style)
{
    TMyTab *tab = ActiveDocument();
    if (!tab || tab->IsImage || !tab->Editor)
        return;
    // Only the mode for new line breaks changes here; ConvertLineBreaksOnWrite has existing ones
    // converted when the file is written.
    tab->LineBreaks = style;
    tab->ConvertLineBreaksOnWrite = true;
    // lbUnix maps to LF, lbMac to CR and any other style to CRLF.
    const int mode = style == lbUnix  ? QsciScintillaBase::SC_EOL_LF
                     : style == lbMac ? QsciScintillaBase::SC_EOL_CR
                                      : QsciScintillaBase::SC_EOL_CRLF;
    tab->Editor->SendScintilla(QsciScintillaBase::SCI_SETEOLMODE, mode);
    // The document is marked changed because the file will be written differently even though the
    // text looks the same.
    SetModifiedMark(tab, true);
    refresh();
}

void DocumentManager::SyntaxSelect(QString caption)
{
    TMyTab *tab = ActiveDocument();
    if (!tab || tab->IsImage)
        return;
    // Menu captions carry "&" accelerators, which must go before the lookup by language name.
    caption.remove(u'&');
    const HighlighterInfo *info = Highlighters::byLanguage(caption);
    // An unknown language gives an empty highlighter name.
    SetHighlighter(tab, info ? info->name : QString());
    // The editor setup runs again after the highlighter changes so it applies to the new lexer.
    if (m_editorSetup && tab->Editor)
        m_editorSetup(tab->Editor);
    refresh();
}

void DocumentManager::SyntaxMenuOpening(QList<QAction *> items)
{
    const QString language = HighlighterLanguage(ActiveDocument());
    for (QAction *item : items) {
        if (item->isSeparator())
            continue;
        QString caption = item->text();
        caption.remove(u'&');
        item->setCheckable(true);
        // With no language set only the item named mSyntaxNone is checked; otherwise items match
        // by caption with accelerators removed.
        item->setChecked(language.isEmpty() ? item->objectName() == QLatin1String("mSyntaxNone")
                                            : caption == language);
    }
}

// --- Printing --------------------------------------------------------------------------------

bool DocumentManager::PrintDocument(QPrinter &printer)
{
    TMyTab *tab = ActiveDocument();
    if (!tab || tab->IsImage || !tab->Editor)
        return false;
    // Print() passes a DocumentPrinter; any other QsciPrinter is used as it is, with no header.
    auto *qsci = dynamic_cast<QsciPrinter *>(&printer);
    // Declared outside the branch so it outlives the printRange call that uses it.
    DocumentPrinter own;
    if (!qsci) {
        // A plain printer (a PDF file, say): print through our own with its settings.
        own.setOutputFormat(printer.outputFormat());
        own.setOutputFileName(printer.outputFileName());
        own.setCopyCount(printer.copyCount());
        own.setPageLayout(printer.pageLayout());
        qsci = &own;
    }
    // Title and text size exist only on DocumentPrinter, whether the caller's or the local one.
    if (auto *ours = dynamic_cast<DocumentPrinter *>(qsci)) {
        ours->title = RemotePath::displayText(tab->FileName);
        // The lexer's default font is what the text shows when a lexer is set, so the header
        // matches it.
        const QFont text =
            tab->Editor->lexer() ? tab->Editor->lexer()->defaultFont() : tab->Editor->font();
        if (text.pointSizeF() > 0)
            ours->pointSize = text.pointSizeF();
    }
    // A PDF's title, and the job's name in a print queue.
    qsci->setDocName(RemotePath::displayText(tab->FileName));
    // Margins are left 25, top 25, right 15 and bottom 25 millimetres.
    qsci->setPageMargins(QMarginsF(25, 25, 15, 25), QPageLayout::Millimeter);
    qsci->setColorMode(QPrinter::Color);
    qsci->setWrapMode(QsciScintilla::WrapWord);
    QsciScintilla *editor = tab->Editor;
    // Tab width and line-number margin are saved so the printout's fixed settings (tabs of 8,
    // numbers shown) can be undone after printing.
    const int tabWidth = editor->tabWidth();
    const bool numbers = editor->marginLineNumbers(0);
    editor->setTabWidth(8);
    editor->setMarginLineNumbers(0, true);
    editor->SendScintilla(QsciScintillaBase::SCI_SETPRINTCOLOURMODE,
                          QsciScintillaBase::SC_PRINT_COLOURONWHITE);
    const int printed = qsci->printRange(editor);
    editor->setTabWidth(tabWidth);
    editor->setMarginLineNumbers(0, numbers);
    // The result of printRange is returned as a bool, so any nonzero result counts as printed.
    return printed;
}

void DocumentManager::Print()
{
    if (!ActiveEditor())
        return;
    // High resolution keeps the printed text sharp; the dialog edits this printer, which then goes
    // to PrintDocument unchanged.
    DocumentPrinter printer(QPrinter::HighResolution);
    QPrintDialog dialog(&printer, m_pages->window());
    if (m_dialogs.exec(dialog) != QDialog::Accepted)
        return;
    PrintDocument(printer);
}

// --- Previews --------------------------------------------------------------------------------

void DocumentManager::PreviewHTML()
{
    TMyTab *tab = ActiveDocument();
    if (!tab)
        return;
    // An unmodified document is shown at once from its local copy.
    if (IsModified(tab)) {
        const Prompter::Button answer = m_prompter.message(
            Prompter::Icon::None, QStringLiteral("Quarnetix"),
            tr("This document has been modified. Do you want to save it first ?"),
            Prompter::Yes | Prompter::No | Prompter::Cancel, Prompter::Yes);
        // Cancel shows nothing; No shows the local file as it is on disk, without the editor's
        // changes.
        if (answer == Prompter::Cancel)
            return;
        if (answer == Prompter::Yes)
            m_frame.Save();
    }
    m_frame.ShowInBrowser(tab->LocalPath());
}

// Pages a web server makes or serves as they are; anything else (a log, a data file) would
// only fill the web view.
bool DocumentManager::IsWebPage(const QString &name)
{
    static const QStringList extensions{
        QStringLiteral("htm"),   QStringLiteral("html"), QStringLiteral("xhtml"),
        QStringLiteral("shtml"), QStringLiteral("php"),  QStringLiteral("php3"),
        QStringLiteral("php4"),  QStringLiteral("php5"), QStringLiteral("phtml"),
        QStringLiteral("asp"),   QStringLiteral("aspx"), QStringLiteral("jsp"),
        QStringLiteral("cfm")};
    // Only the last suffix counts, case-insensitively: "Index.PHP" matches and "page.html.bak"
    // does not.
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

bool DocumentManager::previewSizeFits(const TMyTab *tab)
{
    // A file that cannot be found reports size 0 and so fits.
    if (QFileInfo(tab->LocalPath()).size() <= MaxPreviewBytes)
        return true;
    // The limit is logged in whole megabytes, rounded down.
    m_log.Log(tr("%1 is too large for the live preview (more than %2 MB)")
                  .arg(RemotePath::displayText(tab->FileName))
                  .arg(MaxPreviewBytes / (1024 * 1024)),
              999);
    return false;
}

void DocumentManager::PreviewAddress()
{
    const DocumentSite site = m_frame.CurrentSite();
    // The file the last download for editing fetched (the client's RemotePath is its folder).
    const QString remotePath = AddSlash(m_pending.remoteFolder) + m_pending.name;
    const QString ext = QFileInfo(remotePath).suffix().toLower();
    // The binary extension list holds suffixes with their leading dot, hence the "." added here.
    const bool binary = m_frame.BinaryExtensions().contains(u'.' + ext);
    TMyTab *tab = ActiveDocument();
    // Each condition must hold: server preview on, a text web page inside the server root, a
    // visible browser and a file within the size limit.
    if (!tab || !site.ServerPreview || binary || !IsWebPage(remotePath) ||
        site.ServerRoot.isEmpty() || !remotePath.contains(site.ServerRoot) ||
        !m_frame.BrowserVisible() || !previewSizeFits(tab))
        return;
    QString rest = remotePath;
    // Every occurrence of the root is removed, so "/var/www/blog/index.php" under root "/var/www"
    // leaves "/blog/index.php" to follow ServerURL.
    rest.remove(site.ServerRoot, Qt::CaseInsensitive);
    // A byte of the name that is not UTF-8 reaches the web server as itself ("%E9").
    QString address = site.ServerURL;
    for (const QChar c : std::as_const(rest)) {
        // Escape characters stand for bytes from 0x80 up: the character EscapeFirst + 0x69 becomes
        // "%E9".
        if (RemotePath::isEscape(c))
            address +=
                u'%' +
                QString::number(0x80 + (c.unicode() - RemotePath::EscapeFirst), 16).toUpper();
        else
            address += c;
    }
    m_frame.SetBrowserAddress(address);
    // The address is read back from the frame and kept on the tab.
    tab->PreviewURL = m_frame.BrowserAddress();
    m_log.Log(QStringLiteral("Setting ") + address + QStringLiteral(" as preview URL for: ") +
                  tab->FileName,
              999);
    m_frame.LoadBrowser();
}

void DocumentManager::RefreshLivePreview()
{
    const DocumentSite site = m_frame.CurrentSite();
    TMyTab *tab = ActiveDocument();
    if (!tab || !site.ServerPreview || !IsWebPage(tab->FileName) || !previewSizeFits(tab))
        return;
    // Unlike PreviewAddress, no new address is built; the browser's current address is reloaded
    // and kept on the tab.
    tab->PreviewURL = m_frame.BrowserAddress();
    m_log.Log(QStringLiteral("Updating Live Preview: ") + tab->PreviewURL +
                  QStringLiteral(" for: ") + tab->FileName,
              999);
    m_frame.LoadBrowser();
}

// --- Changes by other programs ---------------------------------------------------------------

// Only local documents are checked, when the program becomes active and when the user
// switches tabs. A change is any difference of the full modification time or of the size.
// No keeps the editor's text and is remembered: the box closing makes the program active
// again, and the same change must not ask again until the file changes once more.
void DocumentManager::CheckExternalChange(TMyTab *tab)
{
    // m_checking blocks re-entry while a question is open; documents from the server or without a
    // local file are never checked.
    if (!tab || m_checking || tab->LocalFolder.isEmpty() || !tab->HasFile || tab->FromServer)
        return;
    if ((!tab->IsImage && !tab->Editor) || (tab->IsImage && !tab->ImageView))
        return;        // not loaded yet
    m_checking = true; // a question box activates the window again
    const QString path = tab->LocalPath();
    const bool exists = QFileInfo::exists(path);
    // A file that is there again clears an earlier No, so a later removal asks anew.
    if (exists)
        tab->DeclinedRemoval = false;
    if (!exists && tab->DeclinedRemoval) {
        m_checking = false;
        return;
    }
    if (!exists) {
        const auto answer = m_prompter.message(Prompter::Icon::Question, applicationTitle(),
                                               tab->FileName + tr(" does not exist any longer.") +
                                                   u'\n' + tr("Do you want to close this file?"),
                                               Prompter::Yes | Prompter::No, Prompter::Yes);
        // The guard is released before closing, so the close runs with checking allowed again.
        m_checking = false;
        if (answer == Prompter::Yes)
            CloseDocument(tab);
        else
            tab->DeclinedRemoval = true;
        return;
    }
    // The error_code overloads keep a vanished or unreadable file from throwing.
    std::error_code ec;
    const std::filesystem::path file = path.toStdString();
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec) {
        m_checking = false;
        return; // unreadable: counts as unchanged
    }
    const qint64 stamp =
        std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    const auto size = std::filesystem::file_size(file, ec);
    // A size that cannot be read is taken as -1, which differs from any real size.
    const qint64 length = ec ? -1 : static_cast<qint64>(size);
    // Matching either the loaded stamp and size or the pair the user turned down counts as no
    // change.
    if ((stamp == tab->FileStampNs && length == tab->FileSize) ||
        (stamp == tab->DeclinedStampNs && length == tab->DeclinedSize)) {
        m_checking = false;
        return;
    }
    bool reload = true;
    // An unmodified document reloads without asking, as nothing of the user's is lost.
    if (IsModified(tab))
        reload = m_prompter.message(
                     Prompter::Icon::Question, applicationTitle(),
                     tab->FileName + tr(" has been modified by another application.") + u'\n' +
                         tr("Do you want to reload this file and loose your changes ?"),
                     Prompter::Yes | Prompter::No, Prompter::Yes) == Prompter::Yes;
    m_checking = false;
    if (!reload) {
        // Remembering the declined pair keeps the same change from asking again on the next
        // activation.
        tab->DeclinedStampNs = stamp;
        tab->DeclinedSize = length;
        return;
    }
    if (tab->IsImage) {
        LoadDocumentFile(tab);
        return;
    }
    // The caret's offset is kept before reloading and clamped to the new length, so a shorter file
    // still gets a valid position.
    const int position = tab->Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
    if (!LoadDocumentFile(tab))
        return;
    // The mark follows the editor after loading, which may leave it modified.
    SetModifiedMark(tab, tab->Editor->isModified());
    tab->Editor->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                               qMin<long>(position, tab->Editor->length()));
    refresh();
}
