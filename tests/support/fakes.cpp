/*
 * Runs queued tasks by due time, with the order of queueing deciding ties, and puts such a clock
 * into the system services for tests.
 */
#include "fakes.h"

#include <algorithm>

void ManualClock::after(int ms, const QObject* context, std::function<void()> task) {
    m_tasks.push_back(
        {m_now.addMSecs(ms), m_order++, const_cast<QObject*>(context), std::move(task)});
}

void ManualClock::advance(qint64 ms) {
    const QDateTime end = m_now.addMSecs(ms);
    for (;;) {
        const auto next = std::min_element(m_tasks.begin(), m_tasks.end(), [](auto& a, auto& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_tasks.end() || next->due > end)
            break;
        // Taken out of the list before it runs, because the task may call after, which can
        // reallocate m_tasks and invalidate next.
        Task task = std::move(*next);
        m_tasks.erase(next);
        // After set has moved the time past a due date, max keeps it from going back.
        m_now = std::max(m_now, task.due);
        // The guarded pointer is null once its object is destroyed, and the task is then dropped.
        if (task.context)
            task.run();
    }
    m_now = end;
}

void ManualClock::fire() {
    std::vector<Task> due;
    due.swap(m_tasks);
    std::stable_sort(due.begin(), due.end(), [](const Task& a, const Task& b) {
        return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    for (Task& task : due) {
        if (task.context)
            task.run();
    }
}

Services testServices(std::shared_ptr<Clock> clock) {
    Services services = Services::system();
    services.clock = clock ? std::move(clock) : std::make_shared<ManualClock>();
    return services;
}
