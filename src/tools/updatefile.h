#pragma once
// The update file the vendor's server publishes, and the small rules around it: reading it,
// comparing builds, the installer's checksum, the name the package gets on disk, progress.
//
// The file is plain text, one item per line (CR LF, LF or CR): the header line, the newest
// build number, its version text, the installer's https address (carrying the package's
// SHA-256 as a "#sha256=<hex>" fragment), then the release notes.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace UpdateFile {

inline constexpr char Header[] = "[Quarnetix Update File]";

// What a check concludes from the file it received.
enum class Verdict {
    Offer,      // a newer build with an https installer address: offer it
    UpToDate,   // the newest build is not newer than ours
    Invalid,    // wrong header (case counts), or a newer build whose installer is not https
    Unreadable, // too few lines or a build that is not a number: nothing is said
};

struct Offer
{
    qint64 build = 0;
    QString version; // line 3, shown in the offer
    QUrl installer;  // line 4, as written (fragment included)
    QString notes;   // lines 5 and on, each followed by a line break
};

struct Reading
{
    Verdict verdict = Verdict::Unreadable;
    Offer offer; // filled for Verdict::Offer
};

// The file's lines; a line break at the very end makes no empty last line.
QStringList SplitLines(const QByteArray &bytes);

// True when the server's build is newer than ours.
inline bool IsNewerBuild(qint64 ownBuild, qint64 offeredBuild)
{
    return ownBuild < offeredBuild;
}

Reading Read(const QByteArray &bytes, qint64 ownBuild);

// True for an absolute https address with a host; nothing else is ever fetched.
bool IsHttpsAddress(const QUrl &url);

// The 32-byte SHA-256 named by the address's "sha256=<64 hex digits>" fragment; empty when
// the fragment is missing or malformed.
QByteArray InstallerChecksum(const QUrl &installer);

// The file name the package is saved under: the last segment of the address's path with
// every character outside [A-Za-z0-9._+-] replaced, no leading dot or hyphen, at most 100
// characters; "quarnetix_setup" when nothing is left. It never names a folder.
QString DownloadName(const QUrl &installer);

// The progress bar's value for `received` of `total` bytes (multiplied before dividing,
// rounded); -1 when the total is unknown, which leaves the bar as it is.
int ProgressPercent(qint64 received, qint64 total);

} // namespace UpdateFile
