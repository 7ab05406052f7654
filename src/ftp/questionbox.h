#pragma once
// Hands one trust question from the worker thread to the UI thread and the answer back. The
// worker waits (never the UI thread); an abort or shutdown ends the wait with a refusal.

#include "ftp/ftptypes.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <utility>

#include <QString>

class QuestionBox
{
public:
    // Worker thread: `post` sends the question to the UI; waits until answered, until
    // `cancelled` holds (checked whenever wake() is called) or the box is shut.
    TrustAnswer ask(const std::function<void()> &post, const std::function<bool()> &cancelled)
    {
        std::unique_lock lock(m_mutex);
        if (m_shut)
            return TrustAnswer::Refuse;
        m_answer.reset();
        m_waiting = true;
        lock.unlock();
        post();
        lock.lock();
        m_changed.wait(lock, [&] { return m_answer || m_shut || cancelled(); });
        m_waiting = false;
        return m_answer.value_or(TrustAnswer::Refuse);
    }

    // Worker thread: the same for a secret; std::nullopt when cancelled.
    std::optional<QString> askSecret(const std::function<void()> &post,
                                     const std::function<bool()> &cancelled)
    {
        const TrustAnswer given = ask(post, cancelled);
        std::lock_guard lock(m_mutex);
        std::optional<QString> secret = std::exchange(m_secret, std::nullopt);
        if (given == TrustAnswer::Refuse)
            return std::nullopt;
        return secret;
    }

    // UI thread: answers the pending secret question.
    void answerSecret(const std::optional<QString> &secret)
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting && !m_answer) {
            m_secret = secret;
            m_answer = secret ? TrustAnswer::TrustOnce : TrustAnswer::Refuse;
        }
        m_changed.notify_all();
    }

    // UI thread: answers the pending question; ignored when none is pending.
    void answer(TrustAnswer answer)
    {
        std::lock_guard lock(m_mutex);
        if (m_waiting && !m_answer)
            m_answer = answer;
        m_changed.notify_all();
    }

    void wake()
    {
        std::lock_guard lock(m_mutex);
        m_changed.notify_all();
    }

    // Refuses the pending question and every later one.
    void shut()
    {
        std::lock_guard lock(m_mutex);
        m_shut = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<TrustAnswer> m_answer;
    std::optional<QString> m_secret;
    bool m_waiting = false;
    bool m_shut = false;
};
