#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThreadPool>

#include <functional>
#include <utility>

/// How soon a piece of background work is wanted; queued work starts most urgent first.
enum class Urgency {
    later = 0, ///< a list row out of sight
    soon = 1,  ///< a list row on screen
    now = 2,   ///< the preview the user is looking at
};

/// How many decodes are meant to run at once, so that a HEIC or a 5K screenshot never takes
/// every core from the window.
inline constexpr int decodeSlots = 2;

/// The app's worker threads, shared by every decode: one more than decodeSlots, so that a
/// preview asked while list rows fill the slots starts at once instead of waiting for a row to
/// finish. Owned by the application, whose end waits for running work.
[[nodiscard]] QThreadPool* workers();

/// Hands memory freed by a decode back to the system (glibc keeps it otherwise); called on
/// the worker after each piece of work, where its few milliseconds block nobody.
void releaseFreedMemory();

/// Tells the main thread when a piece of work from offThread() has handed back its result, so
/// work held back until the workers are free can look again.
class WorkerSignals : public QObject {
    Q_OBJECT

public:
    [[nodiscard]] static WorkerSignals* instance();

    /// Pieces of work started and not yet handed back.
    [[nodiscard]] int running() const { return m_running; }
    /// Those of them asked at Urgency::now.
    [[nodiscard]] int urgentRunning() const { return m_urgent; }

    /// How many pieces of work at Urgency::soon wait in a queue of their own (list rows on
    /// screen); work from offThreadWhenIdle() waits behind them. Main thread only.
    void setSoonWaiting(qsizetype waiting);
    /// Pieces of work from offThreadWhenIdle() not started yet.
    [[nodiscard]] qsizetype idleWaiting() const { return m_idle.size(); }

Q_SIGNALS:
    void finished();

private:
    template <typename Work, typename Done>
    friend void offThread(QObject* owner, Urgency urgency, Work work, Done done);
    template <typename Work, typename Done>
    friend void offThreadWhenIdle(QObject* owner, Work work, Done done);
    /// Starts work from offThreadWhenIdle() while it may run.
    void startIdle();
    int m_running = 0; ///< touched on the main thread only
    int m_urgent = 0;  ///< likewise
    qsizetype m_soonWaiting = 0;
    QList<std::function<void()>> m_idle; ///< starters, oldest first
};

/// Runs `work` on a worker thread at `urgency` and hands its result to `done` on the main
/// thread, unless `owner` is gone by then. `work` gets no Qt object; it returns a value. Call
/// it on the main thread.
template <typename Work, typename Done>
void offThread(QObject* owner, Urgency urgency, Work work, Done done) {
    QThreadPool* pool = workers();
    const bool urgent = urgency == Urgency::now;
    ++WorkerSignals::instance()->m_running;
    WorkerSignals::instance()->m_urgent += urgent ? 1 : 0;
    pool->start(
        [pool, urgent, owner = QPointer<QObject>(owner), work = std::move(work),
         done = std::move(done)] {
            auto result = work();
            releaseFreedMemory();
            // Posted to the pool, which lives on the main thread as long as the application.
            QMetaObject::invokeMethod(
                pool,
                [urgent, owner, done, result = std::move(result)] {
                    WorkerSignals* tally = WorkerSignals::instance();
                    --tally->m_running;
                    tally->m_urgent -= urgent ? 1 : 0;
                    if (owner)
                        done(result);
                    // Ahead of the rows out of sight, which start on finished().
                    tally->startIdle();
                    Q_EMIT tally->finished();
                },
                Qt::QueuedConnection);
        },
        int(urgency));
}

/// offThread() at Urgency::soon, started only once no preview decodes, no work of
/// Urgency::soon waits and a decode slot is idle: for a decode that takes seconds while a
/// stand-in is on screen, so the list rows on screen are not held up behind it. Work waiting
/// starts in the order asked. Call it on the main thread.
template <typename Work, typename Done>
void offThreadWhenIdle(QObject* owner, Work work, Done done) {
    WorkerSignals* tally = WorkerSignals::instance();
    tally->m_idle.append(
        [owner = QPointer<QObject>(owner), work = std::move(work), done = std::move(done)] {
            if (owner)
                offThread(owner.data(), Urgency::soon, work, done);
        });
    tally->startIdle();
}
