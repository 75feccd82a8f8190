#include "tasks/Tasks.h"
#include "text_rules/Failure.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

class TasksTest : public QObject
{
    Q_OBJECT

private slots:
    void waitAnswersTheThreadsEvents();
    void thrownAgainAsThrown_data();
    void thrownAgainAsThrown();
    void cancelReachesTheWork();
    void tasksWaitingForEachOtherAllRun();
};

// The waiting thread runs its timers and queued calls while the work runs elsewhere.
void TasksTest::waitAnswersTheThreadsEvents()
{
    QThread* const caller = QThread::currentThread();
    int fired = 0;
    QTimer timer;
    timer.setInterval(5);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { ++fired; });
    timer.start();
    int ticks = 0;
    const auto worker = Tasks::Wait(Tasks::Start([] {
                                        QThread::msleep(150);
                                        return QThread::currentThread();
                                    }).future,
                                    10, [&ticks] { ++ticks; });
    QVERIFY(worker != caller);
    QVERIFY2(fired > 3, qPrintable(QString::number(fired)));
    QVERIFY2(ticks > 3, qPrintable(QString::number(ticks)));
}

// What the work throws comes out of the wait as itself, on the waiting thread, not wrapped.
void TasksTest::thrownAgainAsThrown_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("the program's Failure") << 0;
    QTest::newRow("a standard exception") << 1;
    QTest::newRow("anything else") << 2;
}

void TasksTest::thrownAgainAsThrown()
{
    QFETCH(int, kind);
    auto task = Tasks::Start([kind]() -> int {
        QThread::msleep(20);
        if (kind == 0)
            throw Failure(u"无法写入"_s);
        if (kind == 1)
            throw std::runtime_error("disk gone");
        throw 42;
    });
    QString caught;
    try {
        (void)Tasks::Wait(task.future);
    } catch (const Failure& failure) {
        caught = u"Failure "_s + failure.message();
    } catch (const std::runtime_error& error) {
        caught = u"runtime_error "_s + QString::fromUtf8(error.what());
    } catch (int value) {
        caught = u"int "_s + QString::number(value);
    }
    const QStringList expected{u"Failure 无法写入"_s, u"runtime_error disk gone"_s, u"int 42"_s};
    QCOMPARE(caught, expected.at(kind));
}

// cancel() is seen by the work through its progress; the work decides what it returns then.
void TasksTest::cancelReachesTheWork()
{
    auto task = Tasks::Start([](Tasks::Progress& progress) {
        progress.setTotal(1'000'000);
        qint64 done = 0;
        while (!progress.canceled() && done < 1'000'000) {
            QThread::msleep(1);
            progress.setDone(++done);
        }
        return done;
    });
    QTRY_VERIFY(task.progress->done() > 0);
    task.cancel();
    const qint64 done = Tasks::Wait(task.future);
    QVERIFY(done < 1'000'000);
    QCOMPARE(task.progress->total(), 1'000'000);
}

// Tasks that wait for one another (a writer for its readers, a save for its copies) all get a
// thread, however many more than the cores are started at once.
void TasksTest::tasksWaitingForEachOtherAllRun()
{
    const int count = 2 * QThread::idealThreadCount() + 2;
    std::atomic<int> started = 0;
    std::vector<QFuture<bool>> tasks;
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Tasks::Start([&started, count] {
                            ++started;
                            for (int waited = 0; started.load() < count; ++waited) {
                                if (waited > 5000)
                                    return false; // the others never came
                                QThread::msleep(1);
                            }
                            return true;
                        }).future);
    }
    for (QFuture<bool>& task : tasks)
        QVERIFY(Tasks::Take(task));
}

QTEST_GUILESS_MAIN(TasksTest)
#include "test_tasks.moc"
