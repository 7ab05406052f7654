#include "documents/recoveryjournal.h"

#include "common/hg.h"
#include "documents/documentmanager.h"
#include "documents/documentsaving.h"
#include "documents/documenttext.h"
#include "documents/sci.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <Qsci/qsciscintilla.h>
#include <QTabWidget>

#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

// The journal's thread: writes and removals in the order they were asked for; a write still
// waiting when a newer one of the same entry comes is replaced by it.
class RecoveryJournal::Writer
{
public:
    Writer(const QString &folder, RecoveryJournal *owner)
        : m_folder(folder)
        , m_owner(owner)
        , m_thread([this] { run(); })
    {}

    ~Writer()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void write(const KeptDocument &entry, QByteArray body, bool bom, LineBreakStyle convert)
    {
        {
            std::lock_guard lock(m_mutex);
            const QString path = m_folder.TextPathFor(entry);
            for (Job &job : m_jobs)
                if (!job.remove && m_folder.TextPathFor(job.entry) == path) {
                    job = Job{entry, std::move(body), bom, convert, false};
                    return;
                }
            m_jobs.push_back(Job{entry, std::move(body), bom, convert, false});
        }
        m_wake.notify_all();
    }

    void remove(const KeptDocument &entry)
    {
        {
            std::lock_guard lock(m_mutex);
            const QString path = m_folder.TextPathFor(entry);
            std::erase_if(m_jobs, [&](const Job &job) {
                return !job.remove && m_folder.TextPathFor(job.entry) == path;
            });
            m_jobs.push_back(Job{entry, {}, false, lbUnknown, true});
        }
        m_wake.notify_all();
    }

    bool idle()
    {
        std::lock_guard lock(m_mutex);
        return m_jobs.empty() && !m_busy;
    }

    // A buffer for the next copy of a text of `size` bytes, its pages touched on this thread
    // beforehand: a fresh allocation of a big text would make the copy on the UI thread pay
    // for every page of it.
    void prepare(qsizetype size)
    {
        {
            std::lock_guard lock(m_mutex);
            if (m_spare.capacity() >= size || m_preparing >= size)
                return;
            m_preparing = size;
            Job job;
            job.prepare = size;
            m_jobs.push_back(std::move(job));
        }
        m_wake.notify_all();
    }

    // The buffer prepare() or the last write left (null when there is none).
    QByteArray takeSpare()
    {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_spare, {});
    }

    void dropSpare()
    {
        std::lock_guard lock(m_mutex);
        m_spare = {};
    }

private:
    struct Job
    {
        KeptDocument entry;
        QByteArray body;
        bool bom = false;
        LineBreakStyle convert = lbUnknown;
        bool remove = false;
        qsizetype prepare = 0; // > 0: make a buffer of this size
    };

    void offerSpare(QByteArray buffer)
    {
        std::lock_guard lock(m_mutex);
        if (buffer.isDetached() && buffer.capacity() > m_spare.capacity())
            m_spare = std::move(buffer);
    }

    void run()
    {
        for (;;) {
            Job job;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
                if (m_jobs.empty())
                    return; // stopping, and everything asked for has landed
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
                m_busy = true;
            }
            if (job.prepare > 0) {
                QByteArray buffer(job.prepare, '\0');
                {
                    std::lock_guard lock(m_mutex);
                    m_preparing = 0;
                }
                offerSpare(std::move(buffer));
            } else if (job.remove) {
                m_folder.Remove(job.entry);
            } else {
                const QByteArray text =
                    job.convert == lbUnknown
                        ? job.body
                        : DocumentText::convertAllLineBreaks(job.body, job.convert);
                QString error;
                if (!m_folder.Keep(job.entry, text, &error,
                                   job.bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()))
                    qWarning("Quarnetix: the recovery journal could not keep %s: %s",
                             qPrintable(job.entry.fileName), qPrintable(error));
            }
            QByteArray used = std::move(job.body);
            job = Job{};
            offerSpare(std::move(used));
            {
                std::lock_guard lock(m_mutex);
                m_busy = false;
            }
            QMetaObject::invokeMethod(
                m_owner, [owner = m_owner] { emit owner->written(); }, Qt::QueuedConnection);
        }
    }

    RecoveryFolder m_folder;
    RecoveryJournal *m_owner;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_busy = false;
    bool m_stop = false;
    QByteArray m_spare;        // a buffer for the next copy
    qsizetype m_preparing = 0; // the size of the buffer being prepared
    std::thread m_thread;      // last: starts once everything above is there
};

RecoveryJournal::RecoveryJournal(DocumentManager &documents, DocumentSaving &saving,
                                 const QString &folder, QObject *parent)
    : QObject(parent)
    , m_documents(documents)
    , m_saving(saving)
    , m_writer(std::make_unique<Writer>(folder, this))
{
    m_timer.setSingleShot(true);
    // Not restarted by each key: during steady typing the text is written every DelayMs.
    connect(&m_timer, &QTimer::timeout, this, &RecoveryJournal::WriteNow);
    connect(&documents, &DocumentManager::documentOpened, this, &RecoveryJournal::track);
    connect(&documents, &DocumentManager::documentClosing, this, &RecoveryJournal::forget);
    connect(&documents, &DocumentManager::modifiedChanged, this, &RecoveryJournal::settle);
    connect(&saving, &DocumentSaving::uploadEnded, this, [this](TMyTab *tab) { settle(tab); });
    if (auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) {
                    if (state != Qt::ApplicationActive)
                        WriteNow();
                });
    for (TMyTab *tab : documents.Documents())
        track(tab);
}

RecoveryJournal::~RecoveryJournal() = default;

void RecoveryJournal::setEnabled(bool on)
{
    m_enabled = on;
    if (!on) {
        m_timer.stop();
        m_dirty.clear();
    }
}

KeptDocument RecoveryJournal::EntryOf(const TMyTab &tab)
{
    KeptDocument entry;
    entry.unsaved = true;
    entry.fileName = tab.FileName;
    if (tab.FromServer) {
        entry.host = tab.Origin.Url();
        entry.remoteFolder = tab.RemoteFolder;
    } else if (tab.HasFile) {
        entry.localPath = tab.LocalPath();
    }
    return entry;
}

QByteArray RecoveryJournal::EditorBytes(QsciScintilla &editor, QByteArray bytes)
{
    const qint64 length = sci(editor, QsciScintillaBase::SCI_GETLENGTH);
    const qint64 gap =
        std::clamp<qint64>(sci(editor, QsciScintillaBase::SCI_GETGAPPOSITION), 0, length);
    if (bytes.isDetached() && bytes.capacity() >= length)
        bytes.resize(length);
    else
        bytes = QByteArray(length, Qt::Uninitialized);
    // Each side of the gap is one piece already; asking for the whole would move the gap to
    // the end, and the next key would move it back, each a copy of the text behind it.
    const auto piece = [&](qint64 start, qint64 size) {
        if (size > 0)
            std::memcpy(bytes.data() + start,
                        reinterpret_cast<const char *>(
                            sci(editor, QsciScintillaBase::SCI_GETRANGEPOINTER, start, size)),
                        size_t(size));
    };
    piece(0, gap);
    piece(gap, length - gap);
    return bytes;
}

void RecoveryJournal::track(TMyTab *tab)
{
    if (!tab || !tab->Editor)
        return;
    // The notices before a change: those after one are switched off while no assistive
    // technology listens (EditorAccessibility), these never are.
    connect(tab->Editor, &QsciScintillaBase::SCN_MODIFIED, this,
            [this, tab](int, int type, const char *, int, int, int, int, int, int, int) {
                constexpr int Changes = QsciScintillaBase::SC_MOD_BEFOREINSERT |
                                        QsciScintillaBase::SC_MOD_BEFOREDELETE |
                                        QsciScintillaBase::SC_MOD_INSERTTEXT |
                                        QsciScintillaBase::SC_MOD_DELETETEXT;
                if (type & Changes)
                    changed(tab);
            });
    connect(tab, &QObject::destroyed, this, [this, tab] {
        m_dirty.remove(tab);
        m_entries.remove(tab);
    });
    if (m_documents.IsModified(tab))
        changed(tab);
}

void RecoveryJournal::changed(TMyTab *tab)
{
    if (!m_enabled)
        return;
    m_dirty.insert(tab);
    if (m_timer.isActive())
        return;
    m_timer.start(DelayMs);
    if (tab->Editor) {
        const qint64 length = sci(*tab->Editor, QsciScintillaBase::SCI_GETLENGTH);
        if (length >= BigText)
            m_writer->prepare(length + length / 16);
    }
}

// The text reached its file, or its server, or went back to what the file holds.
void RecoveryJournal::settle(TMyTab *tab)
{
    if (!m_enabled || !tab)
        return;
    if (needsEntry(tab)) {
        changed(tab);
        return;
    }
    m_dirty.remove(tab);
    removeEntry(tab);
}

void RecoveryJournal::forget(TMyTab *tab)
{
    m_dirty.remove(tab);
    if (m_enabled)
        removeEntry(tab);
}

// Also the entry under its present name, which a restored document may have before its
// first write of this run.
void RecoveryJournal::removeEntry(TMyTab *tab)
{
    const KeptDocument present = EntryOf(*tab);
    const auto entry = m_entries.constFind(tab);
    if (entry != m_entries.constEnd()) {
        if (RecoveryFolder().TextPathFor(*entry) != RecoveryFolder().TextPathFor(present))
            m_writer->remove(*entry);
        m_entries.erase(entry);
    }
    m_writer->remove(present);
    if (m_entries.isEmpty())
        m_writer->dropSpare(); // nothing left to write: the memory goes back
}

// Text that is nowhere else: changed in the editor, or saved to a working copy whose upload
// has not succeeded (the working copy dies with the temporary folder).
bool RecoveryJournal::needsEntry(TMyTab *tab) const
{
    return tab->Editor && m_documents.pageControl()->indexOf(tab) >= 0 &&
           (m_documents.IsModified(tab) || (tab->FromServer && m_saving.NotOnServer(tab)));
}

void RecoveryJournal::WriteNow()
{
    m_timer.stop();
    const QSet<TMyTab *> dirty = std::exchange(m_dirty, {});
    if (!m_enabled)
        return;
    // In the order of the tabs, so the next start lists them in a steady order.
    for (TMyTab *tab : m_documents.Documents()) {
        if (!dirty.contains(tab))
            continue;
        if (!needsEntry(tab)) {
            removeEntry(tab);
            continue;
        }
        KeptDocument entry = EntryOf(*tab);
        entry.baseline = m_saving.Baseline(tab);
        // A document saved under another name leaves its old entry behind.
        const auto old = m_entries.constFind(tab);
        const bool moved = old != m_entries.constEnd() && RecoveryFolder().TextPathFor(*old) !=
                                                              RecoveryFolder().TextPathFor(entry);
        if (moved)
            m_writer->remove(*old);
        m_writer->write(entry, EditorBytes(*tab->Editor, m_writer->takeSpare()),
                        tab->Encoding == DocumentEncoding::Utf8Bom,
                        tab->ConvertLineBreaksOnWrite ? tab->LineBreaks : lbUnknown);
        m_entries.insert(tab, entry);
    }
}

bool RecoveryJournal::WaitForWrites(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_writer->idle()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

bool RecoveryJournal::Restore(DocumentManager &documents, const KeptDocument &entry, QString *error)
{
    QFile kept(entry.textPath);
    if (!kept.open(QIODevice::ReadOnly)) {
        if (error)
            *error = kept.errorString();
        return false;
    }
    const QByteArray bytes = kept.readAll();
    TMyTab *tab = nullptr;
    const QFileInfo file(entry.localPath);
    if (!entry.localPath.isEmpty() && file.isFile()) {
        const QString folder = AddBackslash(file.absolutePath());
        documents.OpenDocument(folder, file.fileName(), false);
        tab = documents.FindDocument(folder, file.fileName(), false);
    } else {
        // A new document, or a file that is gone: the text in a new document.
        documents.NewDocument();
        tab = documents.ActiveDocument();
    }
    if (!tab || !tab->Editor) {
        if (error)
            *error = QCoreApplication::translate("RecoveryJournal", "The document did not open.");
        return false;
    }
    const DocumentText::Decoded decoded = DocumentText::decode(bytes);
    tab->Encoding = decoded.encoding;
    DocumentText::setEditorBytes(*tab->Editor, decoded.body, decoded.encoding, tab->LineBreaks);
    // The file does not hold this text: the tab counts as changed (an undoable step that leaves
    // the bytes as they are), so Save writes it and closing asks.
    QsciScintilla *editor = tab->Editor;
    editor->SendScintilla(QsciScintillaBase::SCI_BEGINUNDOACTION);
    editor->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, 0UL, " ");
    editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, 0UL, 1L);
    editor->SendScintilla(QsciScintillaBase::SCI_ENDUNDOACTION);
    documents.SetModifiedMark(tab, true);
    // A new document comes back under this run's name: its text is kept under that name before
    // the old entry goes.
    const KeptDocument now = EntryOf(*tab);
    RecoveryFolder folder(QFileInfo(entry.textPath).absolutePath());
    if (folder.TextPathFor(now) != entry.textPath && folder.Keep(now, bytes))
        folder.Remove(entry);
    return true;
}
