#include "sites/passwordstore.h"

#include <memory>
#include <QEventLoop>
#include <qt6keychain/keychain.h>
#include <QTimer>

namespace {

// Starts the job and waits for it in a local event loop that ignores user input. Returns
// false when it did not finish in time; the job is then left to delete itself whenever it
// does finish, since QtKeychain still owns it in its queue.
bool runJob(std::unique_ptr<QKeychain::Job> &job, int timeoutMs)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false); // never a plain-text file in place of the store
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job.get(), &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(timeoutMs);
    job->start();
    if (!finished)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!finished) {
        job->disconnect(&loop);
        job.release()->setAutoDelete(true);
    }
    return finished;
}

} // namespace

PasswordStore::Result PasswordStore::failure(int error)
{
    // A missing or broken store stays so for the run; a refusal (the user did not unlock
    // the keyring) or a failed removal may go differently next time.
    switch (error) {
    case QKeychain::AccessDeniedByUser:
    case QKeychain::AccessDenied:
    case QKeychain::CouldNotDeleteEntry:
        break;
    default:
        m_available = false;
    }
    return Result::Unavailable;
}

PasswordStore::PasswordStore(const QString &service, int timeoutMs)
    : m_service(service)
    , m_timeoutMs(timeoutMs)
{}

QString PasswordStore::siteKey(const QString &siteName)
{
    return QStringLiteral("site:") + siteName;
}

bool PasswordStore::hasStore()
{
    if (m_available && !m_probed) {
        m_probed = true;
        read(QStringLiteral("probe"), nullptr);
    }
    return m_available;
}

bool PasswordStore::takeFallbackNote()
{
    if (m_noted)
        return false;
    m_noted = true;
    return true;
}

PasswordStore::Result PasswordStore::read(const QString &key, QString *password)
{
    if (password)
        password->clear();
    if (!m_available)
        return Result::Unavailable;
    auto *raw = new QKeychain::ReadPasswordJob(m_service);
    raw->setKey(key);
    std::unique_ptr<QKeychain::Job> job(raw);
    if (!runJob(job, m_timeoutMs)) {
        m_available = false;
        return Result::Unavailable;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        if (password)
            *password = raw->textData();
        return Result::Ok;
    case QKeychain::EntryNotFound:
        return Result::NotFound;
    default:
        return failure(job->error());
    }
}

PasswordStore::Result PasswordStore::write(const QString &key, const QString &password)
{
    if (!m_available)
        return Result::Unavailable;
    auto *raw = new QKeychain::WritePasswordJob(m_service);
    raw->setKey(key);
    raw->setTextData(password);
    std::unique_ptr<QKeychain::Job> job(raw);
    if (!runJob(job, m_timeoutMs)) {
        m_available = false;
        return Result::Unavailable;
    }
    return job->error() == QKeychain::NoError ? Result::Ok : failure(job->error());
}

PasswordStore::Result PasswordStore::remove(const QString &key)
{
    if (!m_available)
        return Result::Unavailable;
    auto *raw = new QKeychain::DeletePasswordJob(m_service);
    raw->setKey(key);
    std::unique_ptr<QKeychain::Job> job(raw);
    if (!runJob(job, m_timeoutMs)) {
        m_available = false;
        return Result::Unavailable;
    }
    switch (job->error()) {
    case QKeychain::NoError:
    case QKeychain::EntryNotFound:
        return Result::Ok;
    default:
        return failure(job->error());
    }
}
