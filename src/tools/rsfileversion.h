#pragma once
// TrsFileVersion: the program's four-part version and the texts built from it.
//
// The build embeds a version block in every executable that links this library: a marker
// (`versionMarker()`) followed by "major.minor.release.build" and a NUL byte. Reading a file
// looks for that block, so the version shown is the one of the file on disk.

#include <array>
#include <optional>
#include <QByteArray>
#include <QString>
#include <QtGlobal>

class TrsFileVersion
{
public:
    using Numbers = std::array<quint16, 4>;

    QString ShortVersion; // "major.minor", or LongVersion when Release is not 0
    QString LongVersion;  // "major.minor.release"
    // "major.minor.release.build", the project's version as the package and the AppStream
    // data carry it: the one text the title, the About box and --version show.
    QString VersionText;
    qint32 Major = 0;
    qint32 Minor = 0;
    qint32 Release = 0;
    qint32 Build = 0;

    TrsFileVersion() { Clear(); }

    // Empties ShortVersion and zeroes the numbers; LongVersion keeps its text.
    void Clear();

    // The four numbers of the file's version block; nothing when the file cannot be read,
    // has no block, or the block's numbers are malformed or above 65535.
    static std::optional<Numbers> GetVersionNumbers(const QString &fileName);

    // Fills the record from the file's version block; clears it and returns false without one.
    bool ReadFromFile(const QString &fileName);

    // Fills the record from the numbers this build was compiled with.
    void ReadCompiledIn();

    // Stores the numbers and builds both texts.
    void SetNumbers(const Numbers &numbers);

    // The bytes that open a version block.
    static QByteArray versionMarker();

    // The numbers this build was compiled with.
    static Numbers compiledInNumbers();
};
