/*
 * Converts between a server's path bytes and QString paths using the private-use escapes, and also
 * normalises, joins and URL-encodes raw byte paths, checks names and builds temporary names.
 * fromBytes decodes valid UTF-8 through utf8Sequence and turns every other byte from 0x80 up into
 * one escape. toBytes reverses this by encoding the plain runs as UTF-8 and writing each escape
 * back as its byte. The byte-path functions share no state and never see escapes.
 */
#include "ftp/remotepath.h"

#include <QRandomGenerator>

#include <QByteArrayList>

#include <algorithm>

namespace RemotePath {

namespace {

// Length of the valid UTF-8 sequence at p (at most `left` bytes), 0 when there is none.
// Overlong forms, surrogates and code points above U+10FFFF are not valid.
int utf8Sequence(const uchar *p, qsizetype left, char32_t *codePoint)
{
    const uchar b = p[0];
    int length = 0;
    char32_t c = 0;
    char32_t minimum = 0;
    // Only lead bytes C2-F4 can start a sequence: 80-BF are continuation bytes, C0 and C1 could
    // only give overlong two-byte forms, and F5 and above would exceed U+10FFFF. ASCII never gets
    // here because fromBytes handles it first.
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        minimum = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        minimum = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the buffer is not decoded, so each of its bytes becomes
    // an escape.
    if (left < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[i] & 0x3F);
    }
    // The lead-byte ranges alone would let through E0 80 80 (value 0, below 0x800) and ED A0 80
    // (U+D800); this check rejects both.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    *codePoint = c;
    return length;
}

} // namespace

QString fromBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype size = bytes.size();
    for (qsizetype i = 0; i < size;) {
        if (p[i] < 0x80) {
            text += QChar(p[i++]);
            continue;
        }
        char32_t c = 0;
        // An invalid sequence returns 0 and leaves c at 0, which lies below EscapeFirst.
        const int length = utf8Sequence(p + i, size - i, &c);
        // A valid sequence that decodes into U+F780-U+F7FF would read as escapes, so its bytes are
        // escaped one by one. For example, U+F780 is EF 9E 80 and gives U+F7EF, U+F79E and U+F780,
        // which toBytes turns back into those three bytes.
        const bool escapeItself = c >= EscapeFirst && c <= EscapeLast;
        if (length == 0 || escapeItself) {
            // One escape for the lead byte; the rest of an escaped sequence follows alone.
            text += QChar(char16_t(EscapeFirst + (p[i++] - 0x80)));
            continue;
        }
        text += QString::fromUcs4(&c, 1);
        i += length;
    }
    return text;
}

QByteArray toBytes(const QString &text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isEscape(text.at(i)))
            continue;
        // Each run of plain text goes through toUtf8 in one piece, so a surrogate pair is never
        // split. The escape at i then becomes its single byte, for example U+F7E9 gives 0xE9.
        bytes += QStringView(text).sliced(plainFrom, i - plainFrom).toUtf8();
        bytes += char(0x80 + (text.at(i).unicode() - EscapeFirst));
        plainFrom = i + 1;
    }
    bytes += QStringView(text).sliced(plainFrom).toUtf8();
    return bytes;
}

QString displayText(const QString &text)
{
    if (std::none_of(text.begin(), text.end(), isEscape))
        return text;
    // Each escape is shown as the Latin-1 character of its byte, so U+F7E9 appears as U+00E9. Text
    // without escapes is returned as it is.
    QString shown = text;
    for (QChar &c : shown) {
        if (isEscape(c))
            c = QChar(char16_t(0x80 + (c.unicode() - EscapeFirst)));
    }
    return shown;
}

QByteArray normalize(const QByteArray &path, const QByteArray &base)
{
    // A relative path is put under base before splitting. Empty parts (from "//" and the leading
    // slash) and "." are dropped, and ".." removes one part but never goes above the root. For
    // example, "../x" against "/a" gives "/x", and a path that resolves to nothing gives "/".
    const QByteArray full = path.startsWith('/') ? path : base + '/' + path;
    QByteArrayList parts;
    for (const QByteArray &part : full.split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    return '/' + parts.join('/');
}

QByteArray join(const QByteArray &dir, const QByteArray &name)
{
    return dir.endsWith('/') ? dir + name : dir + '/' + name;
}

QByteArray parent(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    // lastIndexOf gives 0 for "/a" and -1 for a path without a slash, and both give the root. So
    // parent("/a") is "/" and parent("/a/b") is "/a".
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

QByteArray urlPath(const QByteArray &absolutePath, bool ftp, bool directory)
{
    QByteArray encoded;
    for (const char c : absolutePath) {
        const uchar u = uchar(c);
        // Only ASCII letters, digits, "-", ".", "_", "~" and "/" are kept. Every other byte
        // becomes "%" and two upper-case hex digits, so a space gives "%20" and 0x0A gives "%0A".
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '-' || u == '.' || u == '_' || u == '~' ||
                          u == '/';
        if (keep)
            encoded.append(c);
        else
            encoded.append('%').append(QByteArray::number(u, 16).rightJustified(2, '0').toUpper());
    }
    // The leading "/" becomes "/%2F": "/pub/x" turns into "/%2Fpub/x", and the root turns into
    // "/%2F".
    if (ftp)
        encoded = "/%2F" + encoded.mid(1);
    // FTP's root stays "/%2F": libcurl skips the CWD only when a transfer's folder is spelled
    // as the last one's, and for a file in the root that is "/", never "//".
    const bool ftpRoot = ftp && absolutePath == "/";
    // For example, the directory "/pub" over FTP gives "/%2Fpub/".
    if (directory && !ftpRoot && !encoded.endsWith('/'))
        encoded.append('/');
    return encoded;
}

bool isSafeForCommand(const QByteArray &path)
{
    return !path.contains('\r') && !path.contains('\n') && !path.contains('\0');
}

bool isPlainEntryName(const QByteArray &name)
{
    return !name.isEmpty() && name != "." && name != ".." && !name.contains('/') &&
           isSafeForCommand(name);
}

QByteArray temporaryBeside(const QByteArray &target, const QByteArray &ending)
{
    // The suffix is ".qx", a random 32-bit value in lower-case hex (one to eight digits) and then
    // ending. The name is cut so that the leading dot, the name and the suffix fit in 255 bytes.
    // For example, with eight digits and ".tmp" the suffix is 15 bytes, which leaves at most 239
    // bytes for the name.
    constexpr int maxNameBytes = 255;
    const QByteArray suffix =
        ".qx" + QByteArray::number(QRandomGenerator::global()->generate(), 16) + ending;
    QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    name.truncate(maxNameBytes - 1 - suffix.size());
    return join(parent(target), '.' + name + suffix);
}

} // namespace RemotePath
