#pragma once

#include "services.h"

#include <QDateTime>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

/// A clock that stands still until the test moves it: advance() runs, in order and on the
/// calling thread, every task that falls due, each at its own time.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTimeUtc())
        : m_now(std::move(start)) {}

    [[nodiscard]] QDateTime now() const override { return m_now; }
    void after(int ms, const QObject* context, std::function<void()> task) override;

    /// Moves the time on by `ms`, running the tasks that fall due on the way.
    void advance(qint64 ms);
    /// Runs the tasks waiting now as if their time had come, without moving the time; the
    /// tasks they schedule wait for the next call.
    void fire();
    /// Sets the time, without running anything.
    void set(const QDateTime& now) { m_now = now; }

private:
    struct Task {
        QDateTime due;
        quint64 order;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    QDateTime m_now;
    quint64 m_order = 0;
    std::vector<Task> m_tasks;
};

/// The desktop's own services, with `clock` (a fresh ManualClock when none) for the time.
[[nodiscard]] Services testServices(std::shared_ptr<Clock> clock = {});
