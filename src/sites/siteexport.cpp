/*
 * Writes site records to a profile-style ini file through IniFile and reads them back, with
 * passwords scrambled by ScramblePassword. Export merges its sections into any existing file after
 * tightening the file's permissions. Import takes each section's fields from IniFile. For the
 * plain scrambled password of older files, it goes back to the file's raw bytes instead.
 */
#include "sites/siteexport.h"

#include "common/inifile.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

const QString kPassword = QStringLiteral("Password");
const QString kPasswordB64 = QStringLiteral("PasswordB64");

QString decodeLine(const QByteArray &raw)
{
    // The decoder is stateless, so each line is decoded on its own. Any invalid UTF-8 sequence
    // turns the whole line into Latin-1, which maps every byte to one character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(raw);
    return utf8.hasError() ? QString::fromLatin1(raw) : text;
}

// The bytes of a key's value exactly as the file holds them, where IniFile hands out text:
// a line that is not UTF-8 reads as Latin-1, and the text alone cannot tell which bytes a
// line had. Lines, sections and keys are found as IniFile finds them (the first counts);
// blanks around the value and one pair of enclosing quotes go.
QByteArray rawProfileValue(const QByteArray &data, const QString &section, const QString &key)
{
    bool inSection = false;
    // A UTF-8 byte order mark before the first line is skipped.
    qsizetype start = data.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // i runs one past the end so that a last line without a line break is still handled. A CR LF
    // pair yields an extra empty line, which matches nothing.
    for (qsizetype i = start; i <= data.size(); ++i) {
        if (i < data.size() && data.at(i) != '\n' && data.at(i) != '\r')
            continue;
        const QByteArray line = data.mid(start, i - start).trimmed();
        start = i + 1;
        const QString text = decodeLine(line);
        const qsizetype close = text.lastIndexOf(u']');
        if (text.startsWith(u'[') && close > 0) {
            const QString name = text.mid(1, close - 1).trimmed();
            // A second header after the wanted section ends the search, so only the first section
            // with that name is searched.
            if (inSection)
                break;
            inSection = name.compare(section.trimmed(), Qt::CaseInsensitive) == 0;
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        // Lines starting with ';' are comments. A line whose '=' is missing or at position 0 has
        // no key.
        if (!inSection || eq <= 0 || line.startsWith(';') ||
            decodeLine(line.left(eq)).trimmed().compare(key, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray value = line.mid(eq + 1).trimmed();
        // For example, Password = "a=b" yields a=b, while "ab' keeps both quotes because they
        // differ.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return QByteArray();
}

void writeSection(IniFile &ini, const TSite &site, const QByteArray &key)
{
    const QString &s = site.Name;
    QString password;
    // Without SavePw the password stays empty, so an empty PasswordB64 is written and the section
    // carries no password.
    if (site.SavePw)
        password = QString::fromLatin1(
            ScramblePassword(PasswordBytes(site.Password), key, true).toBase64());
    ini.writeString(s, QStringLiteral("Host"), site.Host);
    ini.writeString(s, QStringLiteral("User"), site.User);
    ini.eraseKey(s, kPassword);
    ini.writeString(s, kPasswordB64, password);
    ini.writeString(s, QStringLiteral("LocalDir"), site.LocalDir);
    ini.writeString(s, QStringLiteral("RemoteDir"), site.RemoteDir);
    ini.writeBool(s, QStringLiteral("SavePw"), site.SavePw);
    ini.writeBool(s, QStringLiteral("Anonym"), site.Anonymous);
    ini.writeBool(s, QStringLiteral("LocalBackup"), site.LocalBackup);
    ini.writeBool(s, QStringLiteral("OldAccount"), site.OldAccount);
    ini.writeInteger(s, QStringLiteral("FTPType"), site.FTPType);
    ini.writeString(s, QStringLiteral("Port"), site.Port);
    ini.writeBool(s, QStringLiteral("ServerPreview"), site.ServerPreview);
    ini.writeString(s, QStringLiteral("ServerURL"), site.ServerURL);
    ini.writeString(s, QStringLiteral("ServerRoot"), site.ServerRoot);
    ini.writeString(s, QStringLiteral("KeyFile"), site.KeyFile);
}

QString importedPassword(const IniFile &ini, const QByteArray &data, const QString &s,
                         const QByteArray &key)
{
    QByteArray scrambled;
    // A PasswordB64 that is present but malformed gives an empty password rather than a fallback
    // to the plain key.
    if (ini.hasKey(s, kPasswordB64)) {
        const auto decoded = QByteArray::fromBase64Encoding(
            ini.readString(s, kPasswordB64).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return QString();
        scrambled = *decoded;
    } else {
        // An absent key gives empty bytes.
        scrambled = rawProfileValue(data, s, kPassword);
    }
    return PasswordFromBytes(ScramblePassword(scrambled, key, false));
}

// The file holds (obfuscated) passwords: a new one is made for its user only and an older one
// of ours is tightened; saving replaces it keeping those permissions.
void keepPrivate(const QString &fileName)
{
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(fileName);
    // O_EXCL makes the call succeed only for a file that does not exist yet. O_NOFOLLOW refuses a
    // symbolic link at that name. The new file is created with mode 0600.
    const int fd =
        ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    struct stat st
    {};
    // A descriptor means the file was just created, and it is closed empty for save to fill.
    // Otherwise the existing file is narrowed only if lstat finds a regular file owned by the
    // effective user that gives group or others any permission. For example, 0644 becomes 0600 and
    // 0755 becomes 0700. A symbolic link fails S_ISREG and is left as it is.
    if (fd >= 0)
        ::close(fd);
    else if (::lstat(name.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
             st.st_uid == ::geteuid() && (st.st_mode & 077) != 0)
        ::chmod(name.constData(), st.st_mode & 0700);
#else
    Q_UNUSED(fileName)
#endif
}

} // namespace

bool ExportSites(const std::vector<SitePtr> &sites, const QString &fileName, const QByteArray &key)
{
    // Returns true without touching the file, so an empty site list counts as success.
    if (sites.empty())
        return true;
    IniFile ini;
    // Loading the existing file first is what keeps its other sections; a missing file starts
    // empty.
    if (QFileInfo::exists(fileName) && !ini.load(fileName))
        return false; // never replace a file we could not read
    for (const SitePtr &site : sites)
        writeSection(ini, *site, key);
    // Permissions are settled before the save writes any password into the file.
    keepPrivate(fileName);
    return ini.save(fileName);
}

bool ExportHoldsPasswords(const std::vector<SitePtr> &sites)
{
    return std::any_of(sites.begin(), sites.end(), [](const SitePtr &site) {
        return site->SavePw && !site->Password.isEmpty();
    });
}

std::vector<SitePtr> ImportSites(const QString &fileName, const QByteArray &key)
{
    std::vector<SitePtr> sites;
    IniFile ini;
    QFile file(fileName);
    // The file is read twice: once by IniFile for the values, and once whole for rawProfileValue.
    // If either fails, the result is an empty list.
    if (!ini.load(fileName) || !file.open(QIODevice::ReadOnly))
        return sites;
    const QByteArray data = file.readAll();
    for (const QString &s : ini.sections()) {
        // A section whose name is only blanks makes no site.
        if (s.trimmed().isEmpty())
            continue;
        auto site = std::make_shared<TSite>();
        site->Name = s;
        site->Host = ini.readString(s, QStringLiteral("Host"));
        site->User = ini.readString(s, QStringLiteral("User"));
        site->Password = importedPassword(ini, data, s, key);
        site->LocalDir = ini.readString(s, QStringLiteral("LocalDir"));
        site->RemoteDir = ini.readString(s, QStringLiteral("RemoteDir"));
        site->SavePw = ini.readBool(s, QStringLiteral("SavePW"));
        site->Anonymous = ini.readBool(s, QStringLiteral("Anonym"));
        site->LocalBackup = ini.readBool(s, QStringLiteral("LocalBackup"));
        const int type = ini.readInteger(s, QStringLiteral("FTPType"), ftStandard);
        // A type outside 0 to 2, such as 7 or -1, falls back to standard FTP.
        site->FTPType = type >= ftStandard && type <= ftFtps ? quint8(type) : quint8(ftStandard);
        site->Port = ini.readString(s, QStringLiteral("Port"));
        site->ServerPreview = ini.readBool(s, QStringLiteral("ServerPreview"));
        site->ServerURL = ini.readString(s, QStringLiteral("ServerURL"));
        site->ServerRoot = ini.readString(s, QStringLiteral("ServerRoot"));
        site->KeyFile = ini.readString(s, QStringLiteral("KeyFile"));
        // Export files carry no mode: such a site starts as a new one does, passive.
        site->PassiveMode = ini.readBool(s, QStringLiteral("PassiveMode"), true);
        sites.push_back(std::move(site));
    }
    return sites;
}
