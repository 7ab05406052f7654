#pragma once
// RecoveryJournal: the text of every changed document, kept in the per-user recovery folder
// (RecoveryFolder) so that a crash, a kill or a power cut loses at most the last two seconds of
// typing. A change starts a timer of DelayMs; when it fires (or the window loses the focus) the
// editor's bytes are copied once and written on the journal's own thread, atomically (a
// temporary file renamed into place), so typing never waits for the disk. A document's entry
// goes when its text is in its file and, for a server document, on its server, and when the
// document is closed (a clean close has asked about its text, and text the server lacks is
// kept by the saving itself). The next start offers the entries back (DocumentSaving::
// OfferKeptText).

#include "documents/recoveryfolder.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QTimer>

#include <memory>

class DocumentManager;
class DocumentSaving;
class QsciScintilla;
class TMyTab;

class RecoveryJournal : public QObject
{
    Q_OBJECT
public:
    static constexpr int DelayMs = 2000;
    // From this size on the buffer of the next copy is made ahead, off the UI thread.
    static constexpr qint64 BigText = 1 << 20;

    RecoveryJournal(DocumentManager &documents, DocumentSaving &saving, const QString &folder,
                    QObject *parent = nullptr);
    // The writes and removals queued land first.
    ~RecoveryJournal() override;

    // Off: nothing is written or removed (what typing costs without the journal).
    void setEnabled(bool on);
    // Writes every document changed since its last entry now (the timer's work).
    void WriteNow();
    // Runs the event loop until every write and removal queued has landed, at most
    // `timeoutMs`; true when none is left.
    bool WaitForWrites(int timeoutMs);

    // The entry of a document (without its text).
    static KeptDocument EntryOf(const TMyTab &tab);
    // The editor's bytes, copied around Scintilla's gap so the buffer is not rearranged; into
    // `buffer` when it is big enough and not shared.
    static QByteArray EditorBytes(QsciScintilla &editor, QByteArray buffer = {});
    // Opens the entry of a local file or of a new document as a changed tab; false with the
    // reason when it cannot.
    static bool Restore(DocumentManager &documents, const KeptDocument &entry,
                        QString *error = nullptr);

signals:
    // A write or removal landed on disk.
    void written();

private:
    class Writer;
    void track(TMyTab *tab);
    void changed(TMyTab *tab);
    void settle(TMyTab *tab);
    void forget(TMyTab *tab);
    bool needsEntry(TMyTab *tab) const;
    void removeEntry(TMyTab *tab);

    DocumentManager &m_documents;
    DocumentSaving &m_saving;
    std::unique_ptr<Writer> m_writer;
    QTimer m_timer;
    bool m_enabled = true;
    QSet<TMyTab *> m_dirty;                  // changed since their last entry
    QHash<TMyTab *, KeptDocument> m_entries; // the entry each one has on disk
};
