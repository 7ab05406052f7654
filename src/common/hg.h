#pragma once
// Shared, stateless helpers: path joining and trimming, sub-strings with negative indexes,
// size texts for lists and the status bar, splitting of user-typed lists, whole-file read and
// write, line-break conversion and the per-user data folder.
//
// Texts are QString; file contents are QByteArray and are never decoded here.

#include <optional>
#include <QByteArray>
#include <QLocale>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

// How a document's lines end on disk; stored with documents, so the numbers are fixed.
enum LineBreakStyle { lbUnknown = 0, lbWindows = 1, lbUnix = 2, lbMac = 3 };

// --- Paths and texts ------------------------------------------------------------------------

// Appends the local path separator when missing. Local paths use Qt's "/" on every platform,
// so this appends "/" too; the name marks the call sites that join *local* paths.
// An empty text stays empty.
QString AddBackslash(const QString &path);

// Appends "/" (the remote separator) when missing. An empty text stays empty.
QString AddSlash(const QString &path);

// Removes one trailing "/" if there is one.
QString RemoveTrailingSlash(const QString &path);

// Sub-string with Python-like negative arguments: a negative `start` counts from the end, a
// `count` below 1 is added to the length (0 = up to the end, -4 = all but the last four).
// The run is clipped to the text; a start still before the text after the adjustment is taken
// as 0. Never fails, whatever the arguments.
QString SubStr(const QString &text, qsizetype start, qsizetype count);

// Turns the spaces of the last path element into "_"; the folder part (up to the last "/" or
// "\") stays as it is.
QString UnderscoreSpaces(const QString &path);

// Fills `list` with ".ext" entries, lower-cased, from a separator-delimited text such as
// "EXE ZIP JPG". Two adjacent separators give a lone ".". A null list or an empty text
// leaves `list` untouched.
void SplitExtensionList(const QString &text, QStringList *list, QChar separator = u' ');

// Splits a command-line tail into file names: blanks outside double quotes separate names,
// quotes are dropped, empty names skipped. A text without any blank (even an empty one) is
// one name.
QStringList SplitCommandLine(const QString &text);

// Reads digits as octal ("755" -> 493). "8" and "9" are taken at their decimal value as the
// permission dialog has always done; any other character, or a value beyond int, gives
// nothing. An empty text gives 0.
std::optional<int> OctalToInt(const QString &digits);

// --- Sizes ----------------------------------------------------------------------------------

// Size text of a byte count given as decimal text: "512 bytes" (or "512" without the unit),
// "2 KB" (1024 up to 1 MB, half to even), "1.5 MB" (three significant digits, the locale's
// decimal separator); from 1000 MB on in GB ("0.977 GB", "93.1 GB"), from 1000 GB in TB, and
// so on up to EB, always below 1000 of the unit. Nothing when the text is not a 64-bit
// integer or is negative: callers keep the text they had.
std::optional<QString> FormatFileSize(const QString &sizeText, bool withUnit,
                                      const QLocale &locale = QLocale());
std::optional<QString> FormatFileSize(qint64 bytes, bool withUnit,
                                      const QLocale &locale = QLocale());

// Size in bytes of a local file (relative paths resolve against the working folder); 0 for a
// folder; -1 when nothing is there.
qint64 LocalFileSize(const QString &path);

// --- Files ----------------------------------------------------------------------------------

// Whole content of a file, byte for byte. Nothing on failure, with a readable reason in
// `error` when given.
std::optional<QByteArray> LoadFileText(const QString &path, QString *error = nullptr);

// Replaces the file's content with `bytes`, exactly. The bytes go to a temporary file beside
// it that replaces the old file only when complete (permissions kept), so a failed save
// leaves the old content. Returns false with a readable reason in `error` on failure.
bool SaveFileText(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// True when the file is missing, not writable by this process, or has its owner's write
// permission cleared (the counterpart of a read-only attribute, which binds even root).
bool IsReadOnlyFile(const QString &path);

// Converts CR LF line breaks to `style`. lbWindows turns every break (CR LF, LF CR, lone CR,
// lone LF) into CR LF; lbUnix / lbMac turn CR LF pairs into LF / CR and leave lone characters
// alone; lbUnknown and unknown values change nothing.
void ConvertLineBreaks(QByteArray &text, LineBreakStyle style);
void ConvertLineBreaks(QString &text, LineBreakStyle style);

// --- Folders --------------------------------------------------------------------------------

// The user's folder of that kind, created if missing, without a trailing "/"; empty when the
// platform names none or it cannot be created.
QString SpecialFolderPath(QStandardPaths::StandardLocation location);

// The program's per-user data folder, "<user data location>/Quarnetix/", created with its
// parents. Always ends with "/"; empty when the platform names no data location or it
// cannot be created.
QString AppDataFolder();
