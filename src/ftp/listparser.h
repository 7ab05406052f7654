#pragma once
// Directory listing parsers: turn the raw bytes of an FTP MLSD, FTP LIST or SFTP "ls -l" listing
// into DirItems. Pure functions; lines that make no sense are skipped, never fatal.

#include "ftp/diritems.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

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

// Display form of a name (or owner, group, link target) from the wire: UTF-8 when the bytes are
// valid UTF-8, else Latin-1, so every byte still shows as some character.
QString DecodeRemoteName(QByteArrayView raw);
