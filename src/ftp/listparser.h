#pragma once
// Directory listing parsers: turn the raw bytes of an FTP MLSD, FTP LIST or SFTP "ls -l" listing
// into DirItems. Pure functions; lines that make no sense are skipped, never fatal.

#include "ftp/diritems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <atomic>

// Bounds on what a server may make the client hold for one listing. A reply above
// maxReplyBytes is cut off while it arrives; a name above maxNameBytes fails the listing
// (ListingProblem). Variables rather than constants so tests can lower them.
namespace ListingLimits {
inline std::atomic<qint64> maxReplyBytes{qint64(256) << 20};
inline std::atomic<qsizetype> maxNameBytes{qsizetype(64) << 10};
// Entries (FTP: reply lines) above this end the listing as the byte limit does: short lines
// pass the byte limit long before they stop costing memory.
inline std::atomic<qint64> maxEntries{5'000'000};
} // namespace ListingLimits

// Empty when every entry's name is within ListingLimits::maxNameBytes; otherwise the message
// that ends the listing of `dir` (a display path).
QString ListingProblem(const DirItems &items, const QString &dir);
// The message for a listing reply of `dir` that passed ListingLimits::maxReplyBytes.
QString ListingTooLargeText(const QString &dir);
// The message for a listing of `dir` that passed ListingLimits::maxEntries.
QString ListingTooManyText(const QString &dir);

// MLSD (RFC 3659) lines "fact=value;fact=value; name". Dates are UTC (Qt::UTC). "cdir" and
// "pdir" entries are kept only when named "." and ".."; under any other name they describe the
// listed directory or its parent, not an entry of it, and are dropped.
DirItems ParseMlsdListing(const QByteArray &raw);

// LIST output of FTP servers (Unix "ls -l" form and the DOS/IIS form), "." and ".." included. The
// server gives its own wall-clock time without a zone; it is kept as that wall-clock value with
// Qt::LocalTime, so it shows exactly as the server listed it. Dates without a year take the latest
// year that puts them no more than a day after `now` (a local date-time); the one-argument form
// uses the current time.
DirItems ParseListListing(const QByteArray &raw);
DirItems ParseListListing(const QByteArray &raw, const QDateTime &now);

// The permission bits of a listed permission text ("-rw-r-----" gives 0640); -1 when the text
// is not of that form or carries setuid, setgid or sticky marks.
int PermissionBits(const QString &permissions);

// Display form of a name (or owner, group, link target) from the wire: UTF-8 when the bytes are
// valid UTF-8, else Latin-1, so every byte still shows as some character.
QString DecodeRemoteName(QByteArrayView raw);
