/*
 * Stores each kept document as two owner-only files in one folder: the text, and beside it a JSON
 * origin whose name adds .origin. TextPathFor derives both names from a SHA-256 hash of the
 * document's origin description plus its sanitised file name, so the same document always maps to
 * the same files. Keep writes the text and then the origin. List rebuilds KeptDocument values only
 * from origin files whose contents map back to their own name.
 */
#include "documents/recoveryfolder.h"

#include "common/hg.h"
#include "common/privatefolder.h"
#include "documents/workingcopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
const QString OriginSuffix = QStringLiteral(".origin");

// Writes beside and renames into place, owner-only from the start.
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error,
                     const QByteArray &prefix = {})
{
    // QSaveFile writes into a temporary file beside the target, and commit() renames it into
    // place; the permissions are set before any byte is written.
    QSaveFile file(path);
    // Each write is compared with its size, so a short write fails the whole keep; the prefix,
    // such as a byte-order mark, comes first.
    const bool ok = file.open(QIODevice::WriteOnly) && file.setPermissions(OwnerOnly) &&
                    file.write(prefix) == prefix.size() && file.write(bytes) == bytes.size() &&
                    file.commit();
    if (!ok && error)
        *error = file.errorString();
    return ok && QFile::setPermissions(path, OwnerOnly);
}

} // namespace

RecoveryFolder::RecoveryFolder(const QString &folder)
    : m_folder(folder)
{}

QString RecoveryFolder::DefaultFolder()
{
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative or empty XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (!QDir::isAbsolutePath(base))
        base = QDir::home().filePath(QStringLiteral(".local/state"));
    return QDir::cleanPath(base + QStringLiteral("/Quarnetix/recovery"));
}

// "<12 hex digits of the origin's hash>-<the name made safe>": one server file, one name, and
// still recognisable to a user who looks into the folder.
QString RecoveryFolder::TextPathFor(const QString &host, const QString &remoteFolder,
                                    const QString &fileName) const
{
    KeptDocument document;
    document.host = host;
    document.remoteFolder = remoteFolder;
    document.fileName = fileName;
    return TextPathFor(document);
}

QString RecoveryFolder::TextPathFor(const KeptDocument &document) const
{
    const QString &fileName = document.fileName;
    QString where = document.host + u'\n' + AddSlash(document.remoteFolder) + fileName;
    // With no host, a new document is named by its file name and a local one by its full path. The
    // unsaved mark, prepended for journal entries, keeps those entries apart from saved server
    // text of the same file.
    if (document.host.isEmpty())
        where = (document.localPath.isEmpty() ? QStringLiteral("new\n") + fileName
                                              : QStringLiteral("local\n") + document.localPath);
    if (document.unsaved)
        where.prepend(QStringLiteral("unsaved\n"));
    const QByteArray origin = where.toUtf8();
    // The 12 hex digits are the first 48 bits of the hash.
    const QString id = QString::fromLatin1(
        QCryptographicHash::hash(origin, QCryptographicHash::Sha256).toHex().left(12));
    QString name = WorkingCopy::SafeSegment(fileName);
    // Room for the id and ".origin" within a name of 255 bytes.
    while (name.toUtf8().size() > 200)
        name.chop(1);
    // E.g. a name of 200 bytes gives 12 + 1 + 200 = 213 bytes, and 220 with .origin.
    return m_folder + u'/' + id + u'-' + name;
}

bool RecoveryFolder::Keep(const KeptDocument &document, const QByteArray &bytes, QString *error,
                          const QByteArray &prefix)
{
    // The folder is created or checked as private before anything is written into it.
    if (!PrivateFolder::ensurePrivate(m_folder, error))
        return false;
    const QString text = TextPathFor(document);
    QJsonObject origin{
        {QStringLiteral("host"), document.host},
        {QStringLiteral("folder"), document.remoteFolder},
        {QStringLiteral("name"), document.fileName},
        {QStringLiteral("kept"), QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}};
    if (!document.localPath.isEmpty())
        origin.insert(QStringLiteral("local"), document.localPath);
    if (document.unsaved)
        origin.insert(QStringLiteral("unsaved"), true);
    // The server copy's size and time are stored only when that copy existed; List restores exists
    // from whether serverSize is present.
    if (document.baseline.exists) {
        origin.insert(QStringLiteral("serverSize"), document.baseline.size);
        origin.insert(QStringLiteral("serverTime"),
                      document.baseline.modified.toString(Qt::ISODateWithMs));
    }
    // The && skips writing the origin when the text could not be written.
    return writeAtomically(text, bytes, error, prefix) &&
           writeAtomically(text + OriginSuffix, QJsonDocument(origin).toJson(), error);
}

bool RecoveryFolder::Holds(const QString &host, const QString &remoteFolder,
                           const QString &fileName) const
{
    // Checks for the origin file because List offers only entries that have one; this overload
    // never names journal entries.
    return QFileInfo::exists(TextPathFor(host, remoteFolder, fileName) + OriginSuffix);
}

void RecoveryFolder::Remove(const QString &host, const QString &remoteFolder,
                            const QString &fileName)
{
    KeptDocument document;
    document.host = host;
    document.remoteFolder = remoteFolder;
    document.fileName = fileName;
    Remove(document);
}

void RecoveryFolder::Remove(const KeptDocument &document)
{
    const QString text = TextPathFor(document);
    // The origin goes last: a text without one is never offered, never lost either.
    QFile::remove(text);
    QFile::remove(text + OriginSuffix);
}

QList<KeptDocument> RecoveryFolder::List() const
{
    QList<KeptDocument> documents;
    const QDir dir(m_folder);
    for (const QString &entry :
         dir.entryList({u'*' + OriginSuffix}, QDir::Files | QDir::Hidden, QDir::Name)) {
        QFile file(dir.filePath(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // At most 64 KiB is read. JSON that cannot be parsed yields an empty object, and so an
        // empty name, and the entry is skipped below.
        const QJsonObject origin = QJsonDocument::fromJson(file.read(64 * 1024)).object();
        KeptDocument document;
        document.host = origin.value(QStringLiteral("host")).toString();
        document.remoteFolder = origin.value(QStringLiteral("folder")).toString();
        document.fileName = origin.value(QStringLiteral("name")).toString();
        document.localPath = origin.value(QStringLiteral("local")).toString();
        document.unsaved = origin.value(QStringLiteral("unsaved")).toBool();
        document.kept = QDateTime::fromString(origin.value(QStringLiteral("kept")).toString(),
                                              Qt::ISODateWithMs);
        if (origin.contains(QStringLiteral("serverSize"))) {
            document.baseline.exists = true;
            // A size that is not an integer reads as -1.
            document.baseline.size = origin.value(QStringLiteral("serverSize")).toInteger(-1);
            document.baseline.modified = QDateTime::fromString(
                origin.value(QStringLiteral("serverTime")).toString(), Qt::ISODateWithMs);
        }
        // The path is recomputed from the origin's fields rather than taken from the file name on
        // disk.
        document.textPath = TextPathFor(document);
        // Only an entry whose origin names this very file: nothing else in the folder is read.
        if (document.fileName.isEmpty() ||
            dir.filePath(entry) != document.textPath + OriginSuffix ||
            !QFileInfo(document.textPath).isFile())
            continue;
        documents << document;
    }
    std::sort(documents.begin(), documents.end(),
              [](const KeptDocument &a, const KeptDocument &b) { return a.kept < b.kept; });
    return documents;
}
