/*
 * Holds a profile-style file as a list of lines that keep their raw bytes, so that callers can
 * read and change keys while every line they leave alone is written back byte for byte. load
 * splits the bytes at LF, CR LF or CR and puts each line either into the preamble or into the last
 * section opened. reindex then builds the case-folded name map that findSection, sections() and
 * writeString rely on. Edits set `edited` on a line or on a section header, and save regenerates
 * only those lines through lineBytes. eraseSection has to reindex because section positions shift.
 */
#include "common/inifile.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>

namespace {

// Stripped on load and written again on save only when the file had it, so a file without a BOM
// never gains one.
const QByteArray utf8Bom("\xEF\xBB\xBF");

QString decodeLine(const QByteArray &raw)
{
    // A fresh stateless decoder for each line, so one bad line cannot affect how the next one is
    // decoded.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    // Any invalid sequence turns the whole line into Latin-1, which maps each byte to one
    // character and cannot fail. The raw bytes are still what gets written back.
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

QString folded(const QString &name)
{
    // The form used as the key of m_index and for name comparisons, so " Site " and "site" match.
    return name.trimmed().toCaseFolded();
}

bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

QString unquoted(const QString &value)
{
    const QString v = value.trimmed();
    // Needs the same quote at both ends and at least two characters: `"a b"` gives `a b`, `"x'`
    // stays as it is, and a lone `"` stays.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        return v.mid(1, v.size() - 2);
    return v;
}

// Quotes a value that reading would otherwise change (outer blanks, an enclosing quote pair).
QString quotedIfNeeded(const QString &value)
{
    // Example: " a" trims to "a", so it is written as `" a"`; reading trims that to `" a"`, drops
    // the quotes and gives back " a". The value `'x'` becomes `"'x'"`, which reads back as `'x'`.
    return unquoted(value) == value ? value : u'"' + value + u'"';
}

} // namespace

void IniFile::clear()
{
    m_preamble.clear();
    m_sections.clear();
    m_index.clear();
    m_bom = false;
}

IniFile::Line IniFile::parseLine(const QByteArray &raw, const QString &text)
{
    Line line;
    line.raw = raw;
    const QString trimmed = text.trimmed();
    const qsizetype eq = trimmed.indexOf(u'=');
    // A key line needs "=" after at least one character of the trimmed text and must not start
    // with ";". So "=x", comments and blank lines stay non-key lines that only carry their raw
    // bytes.
    if (eq > 0 && !trimmed.startsWith(u';')) {
        line.key = trimmed.left(eq).trimmed();
        line.value = unquoted(trimmed.mid(eq + 1));
        line.isKey = !line.key.isEmpty();
    }
    return line;
}

bool IniFile::load(const QString &fileName)
{
    // Clearing comes first, so a file that cannot be opened leaves the contents empty.
    clear();
    m_error.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QCoreApplication::translate("IniFile", "Cannot read %1: %2")
                      .arg(fileName, file.errorString());
        return false;
    }
    QByteArray data = file.readAll();
    m_bom = data.startsWith(utf8Bom);
    if (m_bom)
        data.remove(0, utf8Bom.size());

    auto addLine = [this](const QByteArray &raw) {
        const QString text = decodeLine(raw);
        const QString trimmed = text.trimmed();
        const qsizetype close = trimmed.lastIndexOf(u']');
        // A header needs "[" first and a "]" somewhere after it. The name runs up to the last "]",
        // so "[a]b]" names "a]b" and "[]" names an empty section.
        if (trimmed.startsWith(u'[') && close > 0) {
            Section section;
            section.header.raw = raw;
            section.name = trimmed.mid(1, close - 1).trimmed();
            m_sections.append(section);
            return;
        }
        (m_sections.isEmpty() ? m_preamble : m_sections.last().lines).append(parseLine(raw, text));
    };
    qsizetype start = 0;
    // Example "a\r\nb": the CR at index 1 ends "a", the LF after it is skipped as part of the same
    // break, and "b" is added after the loop. "\n\r" counts as two breaks and gives an empty line
    // between them.
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data.at(i);
        if (c != '\n' && c != '\r')
            continue;
        addLine(data.mid(start, i - start));
        if (c == '\r' && i + 1 < data.size() && data.at(i + 1) == '\n')
            ++i;
        start = i + 1;
    }
    // A last line without a break is still kept. A file that ends in a break adds no empty
    // trailing line.
    if (start < data.size())
        addLine(data.mid(start));
    reindex();
    return true;
}

QByteArray IniFile::lineBytes(const Line &line)
{
    // Unedited lines come back as the bytes read, with their spacing, comments and any Latin-1
    // bytes. Edited lines become "key=value" in UTF-8 with no blanks around "=".
    if (!line.edited)
        return line.raw;
    return (line.key + u'=' + quotedIfNeeded(line.value)).toUtf8();
}

bool IniFile::save(const QString &fileName)
{
    m_error.clear();
    QByteArray out;
    if (m_bom)
        out += utf8Bom;
    // Every line written, the last one included, ends in CR LF whatever breaks the file had
    // before.
    for (const Line &line : std::as_const(m_preamble))
        out += lineBytes(line) + "\r\n";
    for (const Section &section : std::as_const(m_sections)) {
        // Only headers added by writeString are rebuilt; headers that were read keep their
        // original bytes.
        out += section.header.edited ? (u'[' + section.name + u']').toUtf8() : section.header.raw;
        out += "\r\n";
        for (const Line &line : section.lines)
            out += lineBytes(line) + "\r\n";
    }
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // open, a short write or a failed commit leaves the old file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.commit()) {
        m_error = QCoreApplication::translate("IniFile", "Cannot write %1: %2")
                      .arg(fileName, file.errorString());
        return false;
    }
    return true;
}

void IniFile::reindex()
{
    m_index.clear();
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        const QString name = folded(m_sections.at(i).name);
        // The first section of a repeated name wins. Later duplicates stay in m_sections and are
        // still saved, but lookups never reach them.
        if (!m_index.contains(name))
            m_index.insert(name, i);
    }
}

const IniFile::Section *IniFile::findSection(const QString &name) const
{
    // A missing name gives -1 and so a null result.
    const qsizetype i = m_index.value(folded(name), -1);
    return i < 0 ? nullptr : &m_sections.at(i);
}

const IniFile::Line *IniFile::findKey(const QString &section, const QString &key) const
{
    const Section *s = findSection(section);
    if (!s)
        return nullptr;
    const QString name = key.trimmed();
    // Linear scan of the first section of that name; the first key that matches case-insensitively
    // wins. Stored keys were already trimmed by parseLine.
    for (const Line &line : s->lines) {
        if (line.isKey && line.key.compare(name, Qt::CaseInsensitive) == 0)
            return &line;
    }
    return nullptr;
}

QStringList IniFile::sections() const
{
    QStringList names;
    for (qsizetype i = 0; i < m_sections.size(); ++i) {
        // A name is listed only at the position the index points to, which skips later sections of
        // the same name.
        if (m_index.value(folded(m_sections.at(i).name)) == i)
            names.append(m_sections.at(i).name);
    }
    return names;
}

QStringList IniFile::keys(const QString &section) const
{
    QStringList names;
    QSet<QString> seen;
    if (const Section *s = findSection(section)) {
        for (const Line &line : s->lines) {
            // Deduplicated by the case-folded key, so "Host" and "HOST" are listed once, under the
            // spelling met first.
            if (line.isKey && !seen.contains(line.key.toCaseFolded())) {
                seen.insert(line.key.toCaseFolded());
                names.append(line.key);
            }
        }
    }
    return names;
}

bool IniFile::hasSection(const QString &section) const
{
    return findSection(section) != nullptr;
}

bool IniFile::hasKey(const QString &section, const QString &key) const
{
    return findKey(section, key) != nullptr;
}

QString IniFile::readString(const QString &section, const QString &key,
                            const QString &defaultValue) const
{
    const Line *line = findKey(section, key);
    return line ? line->value : defaultValue;
}

int IniFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    bool ok = false;
    // A missing key reads as an empty text, which fails to parse and gives the default. So do
    // "12abc" and numbers beyond int.
    const int n = readString(section, key).trimmed().toInt(&ok, 10);
    return ok ? n : defaultValue;
}

bool IniFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    bool ok = false;
    // Parsed as a 64-bit number, so any non-zero number counts as true, while "yes" or "true" give
    // the default.
    const qint64 n = readString(section, key).trimmed().toLongLong(&ok, 10);
    return ok ? n != 0 : defaultValue;
}

bool IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = section.trimmed();
    const QString keyName = key.trimmed();
    // Everything is checked before any change, so a refused write leaves the contents untouched.
    if (sectionName.isEmpty() || hasLineBreak(sectionName) || keyName.isEmpty() ||
        hasLineBreak(keyName) || keyName.contains(u'=') || keyName.startsWith(u'[') ||
        keyName.startsWith(u';') || hasLineBreak(value))
        return false;

    qsizetype index = m_index.value(folded(sectionName), -1);
    // A new section is appended and indexed at its position directly; nothing before it moves, so
    // no reindex is needed. Its edited header makes save write "[name]".
    if (index < 0) {
        Section added;
        added.name = sectionName;
        added.header.edited = true;
        m_sections.append(added);
        index = m_sections.size() - 1;
        m_index.insert(folded(sectionName), index);
    }
    QList<Line> &lines = m_sections[index].lines;
    // Only the first section of that name is searched and changed, matching what findKey reads.
    for (Line &line : lines) {
        if (line.isKey && line.key.compare(keyName, Qt::CaseInsensitive) == 0) {
            line.value = value;
            line.edited = true;
            return true;
        }
    }
    // After the section's last non-blank line, so a blank line before the next section stays.
    qsizetype at = lines.size();
    // Example: lines [a=1, ";c", "", ""] give at = 2, so the key goes after the comment and the
    // two blank lines stay before the next header.
    while (at > 0 && !lines.at(at - 1).isKey && lines.at(at - 1).raw.trimmed().isEmpty())
        --at;
    Line line;
    line.edited = true;
    line.isKey = true;
    line.key = keyName;
    line.value = value;
    // The new line has no raw bytes; its edited flag makes lineBytes build it from key and value.
    lines.insert(at, line);
    return true;
}

bool IniFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString &section, const QString &key, bool value)
{
    // "1"/"0" reads back through readBool as a number.
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void IniFile::eraseSection(const QString &section)
{
    const QString name = folded(section);
    // Every section of that name is removed, not just the first, and the positions in m_index have
    // to be rebuilt.
    m_sections.removeIf([&](const Section &s) { return folded(s.name) == name; });
    reindex();
}

void IniFile::eraseKey(const QString &section, const QString &key)
{
    const QString sectionName = folded(section);
    const QString keyName = key.trimmed();
    for (Section &s : m_sections) {
        if (folded(s.name) == sectionName) {
            // Removes the key from every section of that name. A section left empty keeps its
            // header in the file.
            s.lines.removeIf([&](const Line &line) {
                return line.isKey && line.key.compare(keyName, Qt::CaseInsensitive) == 0;
            });
        }
    }
}
