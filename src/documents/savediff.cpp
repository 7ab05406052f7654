/*
 * Compares two byte texts line by line and shows the result in a read-only dialog. SaveDiff::lines
 * decodes both texts with splitLines and trims the lines they share at the head and the tail. It
 * then aligns the changed middle with a longest-common-subsequence table, or lists it whole when
 * that table would be too large, and folds long unchanged runs into Skipped markers.
 * SaveDiffDialog passes the server's copy as the before text and renders each Line as one escaped
 * HTML row in a pre block.
 */
#include "documents/savediff.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include <vector>

namespace SaveDiff {

namespace {

// Beyond this many cells of the comparison table, the changed middle is shown as a whole.
constexpr qint64 kMaxCells = 4'000'000;

// CRLF and lone CR become LF before the split, so texts that differ only in their line breaks give
// equal lists; the empty piece a final newline leaves is dropped, and an empty input gives an
// empty list.
QStringList splitLines(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(u'\r', u'\n');
    QStringList list = text.split(u'\n');
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
    return list;
}

} // namespace

QList<Line> lines(const QByteArray &before, const QByteArray &after, int context)
{
    const QStringList a = splitLines(before);
    const QStringList b = splitLines(after);
    qsizetype head = 0;
    while (head < a.size() && head < b.size() && a[head] == b[head])
        ++head;
    // tail is capped at what head leaves in each list, so the shared head and tail never overlap:
    // for a = [x, x] and b = [x], head is 1 and tail stays 0.
    qsizetype tail = 0;
    while (tail < a.size() - head && tail < b.size() - head &&
           a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
        ++tail;
    const qsizetype n = a.size() - head - tail;
    const qsizetype m = b.size() - head - tail;
    QList<Line> all;
    for (qsizetype i = 0; i < head; ++i)
        all.append({Line::Same, a[i]});
    // common[i][j] is the length of the longest common subsequence of the two middles from line i
    // of a and line j of b on, filled from the bottom right; row n and column m stay 0.
    if (n * m <= kMaxCells) {
        // Longest common subsequence of the changed middle.
        std::vector<std::vector<int>> common(size_t(n + 1), std::vector<int>(size_t(m + 1), 0));
        for (qsizetype i = n - 1; i >= 0; --i)
            for (qsizetype j = m - 1; j >= 0; --j)
                common[i][j] = a[head + i] == b[head + j]
                                   ? common[i + 1][j + 1] + 1
                                   : std::max(common[i + 1][j], common[i][j + 1]);
        // Equal lines are Same; otherwise a line of a is removed when that keeps the longer
        // subsequence, and j == m is tested first so common[i][j + 1] is never read past its last
        // column. For a = [x, y] and b = [y, z], common[1][0] = 1 beats common[0][1] = 0, giving
        // -x, y, +z.
        qsizetype i = 0, j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && a[head + i] == b[head + j]) {
                all.append({Line::Same, a[head + i]});
                ++i, ++j;
            } else if (i < n && (j == m || common[i + 1][j] >= common[i][j + 1])) {
                // On a tie the server's lines go first, as a reader expects: "-" before "+".
                all.append({Line::Removed, a[head + i++]});
            } else {
                all.append({Line::Added, b[head + j++]});
            }
        }
    } else {
        for (qsizetype i = 0; i < n; ++i)
            all.append({Line::Removed, a[head + i]});
        for (qsizetype j = 0; j < m; ++j)
            all.append({Line::Added, b[head + j]});
    }
    for (qsizetype i = a.size() - tail; i < a.size(); ++i)
        all.append({Line::Same, a[i]});

    // Keep `context` unchanged lines around changes; the rest becomes one "skipped" line.
    QList<Line> shown;
    // Each change marks itself and up to context lines on either side: with context 3, a change at
    // index 5 of ten lines keeps indices 2 to 8.
    std::vector<bool> keep(size_t(all.size()), false);
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (all[k].kind == Line::Same)
            continue;
        for (qsizetype c = qMax<qsizetype>(0, k - context);
             c <= qMin<qsizetype>(all.size() - 1, k + context); ++c)
            keep[size_t(c)] = true;
    }
    int skipped = 0;
    for (qsizetype k = 0; k < all.size(); ++k) {
        if (keep[size_t(k)]) {
            if (skipped)
                shown.append({Line::Skipped, QString::number(skipped)});
            skipped = 0;
            shown.append(all[k]);
        } else {
            ++skipped;
        }
    }
    // When nothing was kept, no Skipped line is added, so texts with no changed line give an empty
    // list, which the dialog tests for.
    if (skipped && shown.size() > 0)
        shown.append({Line::Skipped, QString::number(skipped)});
    return shown;
}

} // namespace SaveDiff

SaveDiffDialog::SaveDiffDialog(const QString &fileName, const QByteArray &serverCopy,
                               const QByteArray &ours, QWidget *parent)
    : QDialog(parent)
    , m_view(new QTextEdit(this))
{
    setObjectName(QStringLiteral("SaveDiffDialog"));
    setWindowTitle(tr("Changes to %1").arg(fileName));
    resize(820, 560);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Red lines (-) are on the server only, green lines (+) are "
                                    "in your text only."),
                                 this));
    m_view->setReadOnly(true);
    m_view->setLineWrapMode(QTextEdit::NoWrap);
    m_view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    QString html = QStringLiteral("<pre style=\"margin:0\">");
    // An empty list means no line changed; the byte comparison then tells equal texts from texts
    // that differ only in their line breaks.
    const QList<SaveDiff::Line> diff = SaveDiff::lines(serverCopy, ours);
    if (diff.isEmpty() && serverCopy == ours)
        html += tr("The server's copy and your text are the same.").toHtmlEscaped();
    else if (diff.isEmpty())
        html +=
            tr("The server's copy and your text differ only in their line breaks.").toHtmlEscaped();
    for (const SaveDiff::Line &line : diff) {
        switch (line.kind) {
        case SaveDiff::Line::Same:
            html += QStringLiteral("  ") + line.text.toHtmlEscaped() + u'\n';
            break;
        case SaveDiff::Line::Removed:
            html += QStringLiteral("<span style=\"background:#ffd7d5\">- ") +
                    line.text.toHtmlEscaped() + QStringLiteral("</span>\n");
            break;
        case SaveDiff::Line::Added:
            html += QStringLiteral("<span style=\"background:#ccffd8\">+ ") +
                    line.text.toHtmlEscaped() + QStringLiteral("</span>\n");
            break;
        case SaveDiff::Line::Skipped:
            html += QStringLiteral("<span style=\"color:#888\">   ... ") +
                    tr("%1 unchanged lines").arg(line.text).toHtmlEscaped() +
                    QStringLiteral(" ...</span>\n");
            break;
        }
    }
    html += QStringLiteral("</pre>");
    m_view->setHtml(html);
    layout->addWidget(m_view);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}
