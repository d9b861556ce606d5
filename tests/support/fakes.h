#pragma once

#include "services.h"

#include <QDateTime>
#include <QHash>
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

/// A launcher that knows only the applications a test gives it and starts nothing.
class FakeLauncher final : public Launcher {
public:
    FakeLauncher() = default;
    /// `apps`: identifier → the Name of its desktop entry (empty: none, as for a program).
    explicit FakeLauncher(QHash<QString, QString> apps)
        : apps(std::move(apps)) {}

    [[nodiscard]] bool installed(const QString& app) const override { return apps.contains(app); }
    [[nodiscard]] std::optional<QString> name(const QString& app) const override {
        const QString name = apps.value(app);
        return name.isEmpty() ? std::nullopt : std::optional(name);
    }
    bool launch(const QString& app, const std::optional<QString>& file) override {
        launched << app;
        files << file;
        return installed(app);
    }
    bool openUrl(const QUrl& url) override {
        urls << url;
        return true;
    }

    QHash<QString, QString> apps;
    QStringList launched;
    QList<std::optional<QString>> files; ///< what each launch was given
    QList<QUrl> urls;
};

/// The desktop's own services, with `clock` (a fresh ManualClock when none) for the time.
[[nodiscard]] Services testServices(std::shared_ptr<Clock> clock = {});
