/*
 * Saves a site's bookmarks under a registry key path built from the program's root key. Passwords
 * are scrambled by rotating each byte by a key-derived amount, and the same key turns them back.
 * Password bytes are UTF-8, and decoding falls back to Latin-1 when they are not valid UTF-8.
 */
#include "sites/site.h"

#include "common/registry.h"

#include <QStringDecoder>

void TSite::SaveBookmarks(Registry &registry)
{
    // An edited list that became empty still gets its key cleared.
    if (Bookmarks.isEmpty() && !BookmarksEdited)
        return;
    const RegistryKey key = BookmarksKey(Name);
    // Deleting first drops stale entries. With three bookmarks saved and two now, Bookmark2 would
    // otherwise remain.
    registry.deleteKey(key);
    for (qsizetype i = 0; i < Bookmarks.size(); ++i)
        registry.writeString(key, QStringLiteral("Bookmark%1").arg(i), Bookmarks.at(i));
    BookmarksEdited = false;
}

RegistryKey QuarnetixKey()
{
    return RegistryKey(QStringLiteral("SOFTWARE\\Quarnetix"));
}

RegistryKey SitesKey()
{
    return QuarnetixKey().child(QStringLiteral("Sites"));
}

RegistryKey SiteKey(const QString &name)
{
    return SitesKey().child(name);
}

RegistryKey BookmarksKey(const QString &siteName)
{
    return SiteKey(siteName).child(QStringLiteral("Bookmarks"));
}

quint8 RotateByte(quint8 value, int count)
{
    // A count of -3 leaves c = -3, so the byte is rotated right by 5, a left rotation by 3. A
    // count of 10 becomes 2.
    const int c = count % 8; // C++ keeps the sign of the dividend
    if (c == 0)
        return value;
    const int right = c > 0 ? c : 8 + c; // a left rotation by n is a right one by 8 - n
    return quint8((value >> right) | (value << (8 - right)));
}

QByteArray ScramblePassword(const QByteArray &text, const QByteArray &key, bool scramble)
{
    // The sum of all key bytes is added to every position's amount.
    int keySum = 0;
    for (const char c : key)
        keySum += quint8(c);

    QByteArray result(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype p = i + 1;
        // With an empty key, the position modulo 256 supplies k.
        const int k = key.isEmpty() ? int(p % 256) : quint8(key.at(i % key.size()));
        const int amount = k + keySum;
        // Right at odd positions when scrambling; unscrambling turns the other way.
        const bool right = (p % 2 == 1) == scramble;
        result[i] = char(RotateByte(quint8(text.at(i)), right ? amount : -amount));
    }
    return result;
}

QByteArray DefaultPasswordKey()
{
    return QByteArrayLiteral("Qx7#vLp2!Rm9k");
}

QByteArray PasswordKey(const Registry &registry)
{
    const QString key = registry.readString(QuarnetixKey().child(QStringLiteral("Options")),
                                            QStringLiteral("PasswordKey"),
                                            QString::fromLatin1(DefaultPasswordKey()));
    return key.toUtf8();
}

QByteArray PasswordBytes(const QString &password)
{
    return password.toUtf8();
}

QString PasswordFromBytes(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    // Bytes that are not valid UTF-8 are read as Latin-1, so every byte still maps to one
    // character.
    return QString::fromLatin1(bytes);
}

QString ScrambledToText(const QByteArray &scrambled)
{
    // Latin-1 maps each byte to one character, so ScrambledFromText returns the same bytes.
    return QString::fromLatin1(scrambled);
}

QByteArray ScrambledFromText(const QString &text)
{
    return text.toLatin1();
}
