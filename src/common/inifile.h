#pragma once
// IniFile: the Windows profile format ("[Section]" lines, then "key=value" lines), read and
// updated in place so that everything the program does not touch stays as it was.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Names are matched without regard to case, with blanks around them trimmed; section names
// are otherwise kept verbatim ("My Site / test" stays one section). Values are trimmed when
// read and one pair of enclosing quotes ("…" or '…') is dropped; a written value that would
// lose blanks or quotes that way is enclosed in double quotes, so every value without a line
// break reads back as written. Where a section or key occurs twice, the first one counts.
//
// Files are UTF-8 (a line that is not valid UTF-8 is read as Latin-1 and written back as it
// was). Lines may end in LF, CR LF or CR; lines written end in CR LF.
class IniFile
{
public:
    // Reads the file, replacing the contents. False (with errorString()) when it cannot be
    // read; the contents are then empty.
    bool load(const QString &fileName);
    // Writes the contents to the file, all or nothing. False (with errorString()) on failure.
    bool save(const QString &fileName);
    QString errorString() const { return m_error; }
    void clear();

    QStringList sections() const;                   // file order, each name once
    QStringList keys(const QString &section) const; // file order, each name once
    bool hasSection(const QString &section) const;
    bool hasKey(const QString &section, const QString &key) const;

    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue = QString()) const;
    // The trimmed value as a decimal number; otherwise (and when missing) the default.
    int readInteger(const QString &section, const QString &key, int defaultValue = 0) const;
    // A number other than 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue = false) const;

    // Replaces the key's value where it stands, or adds the key at the end of its section
    // (the section at the end of the file). False, and nothing changed, for a name that the
    // format cannot hold (empty, a line break, "=" in a key, a key starting with "[" or ";")
    // or a value with a line break.
    bool writeString(const QString &section, const QString &key, const QString &value);
    bool writeInteger(const QString &section, const QString &key, int value);
    bool writeBool(const QString &section, const QString &key, bool value); // "1" or "0"

    void eraseSection(const QString &section);
    void eraseKey(const QString &section, const QString &key);

private:
    struct Line
    {
        QByteArray raw; // the bytes read, written back unless `edited`
        bool edited = false;
        bool isKey = false;
        QString key;
        QString value;
    };
    struct Section
    {
        Line header;
        QString name;
        QList<Line> lines;
    };

    static Line parseLine(const QByteArray &raw, const QString &text);
    static QByteArray lineBytes(const Line &line);
    const Section *findSection(const QString &name) const;
    const Line *findKey(const QString &section, const QString &key) const;
    void reindex();

    QList<Line> m_preamble; // lines before the first section
    QList<Section> m_sections;
    QHash<QString, qsizetype> m_index; // case-folded name -> first section of that name
    bool m_bom = false;
    QString m_error;
};
