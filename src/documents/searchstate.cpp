/*
 * Converts a search history between its CR LF text and a list, dropping empty entries and keeping
 * at most HistoryLength.
 */
#include "documents/searchstate.h"

QStringList SearchState::splitHistory(const QString &history)
{
    QStringList entries = history.split(QStringLiteral("\r\n"));
    entries.removeAll(QString());
    return entries;
}

QString SearchState::joinHistory(const QStringList &entries)
{
    return entries.mid(0, HistoryLength).join(QStringLiteral("\r\n"));
}
