#include "tools/rsfileversion.h"

#include "quarnetix_version.h"

#include <QByteArrayView>
#include <QFile>

namespace {

// The version block of this build. `used` keeps it in the object file even though only
// its prefix is read at run time; the executable is scanned for it by GetVersionNumbers.
[[gnu::used]] constexpr char kVersionBlock[] = "QUARNETIX-FILE-VERSION:" QUARNETIX_VERSION_TEXT;

constexpr qsizetype kMarkerLength = sizeof("QUARNETIX-FILE-VERSION:") - 1;

// Parses "a.b.c.d" ended by a NUL byte or the end of the data, each part 0..65535.
std::optional<TrsFileVersion::Numbers> parseNumbers(QByteArrayView data)
{
    TrsFileVersion::Numbers numbers{};
    qsizetype pos = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (pos >= data.size() || data[pos] != '.')
                return std::nullopt;
            ++pos;
        }
        const qsizetype start = pos;
        quint32 value = 0;
        while (pos < data.size() && data[pos] >= '0' && data[pos] <= '9' && pos - start < 6) {
            value = value * 10 + quint32(data[pos] - '0');
            ++pos;
        }
        if (pos == start || pos - start > 5 || value > 0xFFFF)
            return std::nullopt;
        numbers[part] = quint16(value);
    }
    if (pos < data.size() && data[pos] != '\0')
        return std::nullopt;
    return numbers;
}

std::optional<TrsFileVersion::Numbers> findBlock(QByteArrayView data)
{
    const QByteArray marker = TrsFileVersion::versionMarker();
    for (qsizetype at = data.indexOf(marker); at >= 0; at = data.indexOf(marker, at + 1)) {
        // A block is short; looking at a few bytes past the marker is enough.
        const auto numbers =
            parseNumbers(data.sliced(at + marker.size())
                             .first(qMin<qsizetype>(32, data.size() - at - marker.size())));
        if (numbers)
            return numbers;
    }
    return std::nullopt;
}

} // namespace

void TrsFileVersion::Clear()
{
    ShortVersion.clear();
    VersionText.clear();
    Major = 0;
    Minor = 0;
    Release = 0;
    Build = 0;
}

std::optional<TrsFileVersion::Numbers> TrsFileVersion::GetVersionNumbers(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return std::nullopt;
    // Mapping avoids copying a large executable; fall back to reading where it is refused.
    if (uchar *mapped = file.map(0, file.size())) {
        const auto numbers =
            findBlock(QByteArrayView(reinterpret_cast<const char *>(mapped), file.size()));
        file.unmap(mapped);
        return numbers;
    }
    return findBlock(file.readAll());
}

bool TrsFileVersion::ReadFromFile(const QString &fileName)
{
    const auto numbers = GetVersionNumbers(fileName);
    if (!numbers) {
        Clear();
        return false;
    }
    SetNumbers(*numbers);
    return true;
}

void TrsFileVersion::ReadCompiledIn()
{
    SetNumbers(compiledInNumbers());
}

void TrsFileVersion::SetNumbers(const Numbers &numbers)
{
    Major = numbers[0];
    Minor = numbers[1];
    Release = numbers[2];
    Build = numbers[3];
    ShortVersion = QString::number(Major) + u'.' + QString::number(Minor);
    LongVersion = ShortVersion + u'.' + QString::number(Release);
    if (Release != 0)
        ShortVersion = LongVersion;
    VersionText = LongVersion + u'.' + QString::number(Build);
}

QByteArray TrsFileVersion::versionMarker()
{
    // Taken from the block itself, so the marker text exists only once in the executable.
    return QByteArray(kVersionBlock, kMarkerLength);
}

TrsFileVersion::Numbers TrsFileVersion::compiledInNumbers()
{
    return {QUARNETIX_VERSION_MAJOR, QUARNETIX_VERSION_MINOR, QUARNETIX_VERSION_PATCH,
            QUARNETIX_VERSION_TWEAK};
}
