#pragma once
// SearchState: the one set of search settings the whole program shares, empty at start and
// kept for the run only.

#include <QString>
#include <QStringList>

struct SearchState
{
    bool Backwards = false;
    bool MatchCase = false;
    bool FromCaret = false;
    bool SelectionOnly = false;
    bool WholeWords = false;
    bool RegularExpression = false;
    QString SearchText;
    QString SearchHistory; // at most 10 earlier texts, latest first, CR LF between them
    QString ReplaceText;
    QString ReplaceHistory;

    static constexpr int HistoryLength = 10;
    // A history text as its list, and the first HistoryLength entries of a list as text.
    static QStringList splitHistory(const QString &history);
    static QString joinHistory(const QStringList &entries);
};
