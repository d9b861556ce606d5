/*
 * Creates the shared thread pool and its main-thread tally on first use, and starts held-back idle
 * work when the counts allow.
 */
#include "workers.h"

#include <QCoreApplication>

#include <malloc.h>

QThreadPool* workers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(decodeSlots + 1);
        return p;
    }();
    return pool;
}

WorkerSignals* WorkerSignals::instance() {
    static auto* one = [] {
        auto* s = new WorkerSignals;
        s->setParent(workers());
        return s;
    }();
    return one;
}

void WorkerSignals::setSoonWaiting(qsizetype waiting) {
    m_soonWaiting = waiting;
    startIdle();
}

void WorkerSignals::startIdle() {
    // A starter whose owner lives raises m_running through offThread(), which ends the loop at
    // decodeSlots; one whose owner is gone changes no count, and the next is taken.
    while (!m_idle.isEmpty() && m_soonWaiting == 0 && m_urgent == 0 && m_running < decodeSlots)
        m_idle.takeFirst()();
}

void releaseFreedMemory() {
    malloc_trim(0);
}
