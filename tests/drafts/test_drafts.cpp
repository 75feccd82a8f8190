// Drafts without a window: which drafts belong to runs that no longer run, in which order they
// come, what happens to leftovers, that a draft that cannot be restored is kept aside with its
// reason, and that a write is whole or not there.
#include "drafts/Drafts.h"
#include "record_store/UnitXML.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#endif

using namespace Qt::StringLiterals;

namespace {

const QString Template = QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml");

// The window's state that the drafts written here carry.
// What a failed step said, marked as a failure; empty when it went through.
template <typename Outcome> QString Why(const Outcome& outcome)
{
    return outcome ? QString() : u"failed: "_s + outcome.problem().message;
}

const Drafts::WindowState State{0, 1, {{u"a.pdf"_s, u"/home/u/a.pdf"_s, {}}}, {}, {}, {}};

// A store of the template with the values a window would give a draft; its "attach" holds the
// window's state, as a draft of an earlier version kept it.
std::unique_ptr<TOperateXML> DraftStore(const QString& itemName = u"太湖治理"_s)
{
    auto store = std::make_unique<TOperateXML>();
    if (!store->LoadFromFile(Template))
        return store;
    store->SetValue(u"itemName"_s, itemName);
    store->SetValue(u"industry"_s, u"15"_s);
    store->SetValue(u"drainage"_s, u"02"_s);
    store->SetValue(u"itemAreaCity"_s, u"0702"_s);
    store->SetValue(u"sqType"_s, u"0"_s);
    store->SetValue(u"itemSort"_s, u"0102"_s);
    store->SetValue(u"itemBegainTime"_s, u"2020-01-02"_s);
    store->SetValue(u"attach"_s,
                    Drafts::EncodeWindowState(State));
    return store;
}

// A lock file as a run with process `pid` on this machine leaves it.
void WriteLock(const QString& path, qint64 pid)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::number(pid) + "\nQuorvel\n" + QSysInfo::machineHostName().toUtf8() + '\n' +
               QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n');
}

// The id of a process that has ended.
qint64 DeadPid()
{
    QProcess process;
    process.start(u"true"_s, {});
    process.waitForFinished();
    return process.processId() ? process.processId() : 999999;
}

// A draft as an earlier version wrote it: the document alone.
void WriteDraft(const QString& path, const QString& itemName = u"x"_s)
{
    auto store = DraftStore(itemName);
    QVERIFY2(store->SaveToFile(path), qPrintable(store->LastError()));
}

QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

} // namespace

class TestDrafts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void write_isTheDeclarationAndHoldsTheLock();
    void write_makesTheFolder();
    void orphans_byTheirLock_data();
    void orphans_byTheirLock();
    void orphans_newestFirst_othersKept();
    void orphans_leftoversOfEndedRunsRemoved();
    void adopt_keepsTheDraftUnderTheSessionsLock();
    void background_latestWinsReportedOnTheCallersThread();
    void background_endDropsWhatWaitsAndReportsNothing();
    void background_failureReportedWithTheReason();
    void background_sessionGoneFinishesTheWaitingWrite();
    void keepAside_renamesWithReason();
    void write_failedMidway_leavesTheEarlierDraftWhole();
    void write_folderCannotBeMade_givesReason();
    void unrestorable_data();
    void unrestorable();
    void readDraft_documentAndItsState_data();
    void readDraft_documentAndItsState();
    void windowState_roundTrip();
    void windowState_refused_data();
    void windowState_refused();
};

void TestDrafts::write_isTheDeclarationAndHoldsTheLock()
{
    QTemporaryDir dir;
    auto store = DraftStore();
    {
        Drafts::Session session(dir.path());
        QCOMPARE(Why(session.write(*store, State)), QString());
        QVERIFY(session.hasDraft());
        TOperateXML back;
        QVERIFY2(back.LoadFromFile(session.path()), qPrintable(back.LastError()));
        QCOMPARE(back.GetValue(u"itemName"_s), u"太湖治理"_s);
        // Running: nobody else takes it.
        QVERIFY(Drafts::FindOrphans(dir.path()).empty());
    }
    // Its window gone without ending it: the draft is there for the next start.
    const std::vector<Drafts::Orphan> orphans = Drafts::FindOrphans(dir.path());
    QCOMPARE(orphans.size(), std::size_t(1));
    QVERIFY(qAbs(orphans.front().written().secsTo(QDateTime::currentDateTime())) < 60);
}

void TestDrafts::write_makesTheFolder()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"data/Quorvel/drafts"_s);
    Drafts::Session session(folder);
    QVERIFY(!QFileInfo::exists(folder)); // nothing is made before a draft is written
    QCOMPARE(Why(session.write(*DraftStore(), State)), QString());
    QVERIFY(QFileInfo(session.path()).isFile());
    session.end();
    QVERIFY(!QFileInfo::exists(session.path()));
    QCOMPARE(Entries(folder), QStringList{session.id() + u".lock"_s}); // the lock stays for later drafts
}

void TestDrafts::orphans_byTheirLock_data()
{
    QTest::addColumn<QString>("owner");
    QTest::addColumn<bool>("orphan");
    QTest::newRow("owner ended") << u"dead"_s << true;
    QTest::newRow("owner runs, another process") << u"alive"_s << false;
    QTest::newRow("no lock at all") << u"none"_s << true;
    QTest::newRow("owner is a window of this process") << u"self"_s << false;
}

void TestDrafts::orphans_byTheirLock()
{
    QFETCH(QString, owner);
    QFETCH(bool, orphan);
    QTemporaryDir dir;
    const QString id = u"run"_s;
    WriteDraft(dir.filePath(id + u".xml"_s));
    QProcess sleeper;
    std::unique_ptr<QLockFile> own;
    if (owner == u"dead") {
        WriteLock(dir.filePath(id + u".lock"_s), DeadPid());
    } else if (owner == u"alive") {
        // Another program that holds the lock as a running window does.
        sleeper.start(QCoreApplication::applicationFilePath(), {u"--hold"_s, dir.filePath(id + u".lock"_s)});
        QVERIFY(sleeper.waitForReadyRead());
        QCOMPARE(sleeper.readLine().trimmed(), QByteArray("locked"));
    } else if (owner == u"self") {
        own = std::make_unique<QLockFile>(dir.filePath(id + u".lock"_s));
        QVERIFY(own->tryLock(0));
    }
    const std::vector<Drafts::Orphan> found = Drafts::FindOrphans(dir.path());
    QCOMPARE(found.size(), std::size_t(orphan ? 1 : 0));
    if (orphan)
        QCOMPARE(found.front().path(), QFileInfo(dir.filePath(id + u".xml"_s)).absoluteFilePath());
    // A lock is never taken from a run that still runs: its file is as it was.
    if (owner == u"alive")
        QVERIFY(QFileInfo::exists(dir.filePath(id + u".lock"_s)));
    sleeper.kill();
    sleeper.waitForFinished();
}

void TestDrafts::orphans_newestFirst_othersKept()
{
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    const QStringList ids = {u"b"_s, u"a"_s, u"c"_s};
    const QList<int> ages = {120, 3600, 5}; // seconds before now
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const QString path = dir.filePath(ids.at(i) + u".xml"_s);
        WriteDraft(path, ids.at(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(now.addSecs(-ages.at(i)), QFileDevice::FileModificationTime));
    }
    {
        std::vector<Drafts::Orphan> found = Drafts::FindOrphans(dir.path());
        QCOMPARE(found.size(), std::size_t(3));
        QStringList order;
        for (const Drafts::Orphan& o : found)
            order << QFileInfo(o.path()).completeBaseName();
        QCOMPARE(order, (QStringList{u"c"_s, u"b"_s, u"a"_s}));
        // While they are held, another start finds none of them.
        QVERIFY(Drafts::FindOrphans(dir.path()).empty());
        QVERIFY(Drafts::Discard(found.front()));
    }
    // The newest is gone, the others wait for the next start.
    std::vector<Drafts::Orphan> later = Drafts::FindOrphans(dir.path());
    QCOMPARE(later.size(), std::size_t(2));
    QCOMPARE(QFileInfo(later.front().path()).completeBaseName(), u"b"_s);
}

void TestDrafts::orphans_leftoversOfEndedRunsRemoved()
{
    QTemporaryDir dir;
    // A run killed before its first draft, one killed between the two files of its first draft,
    // and one killed in the middle of a write.
    WriteLock(dir.filePath(u"early.lock"_s), DeadPid());
    WriteLock(dir.filePath(u"first.lock"_s), DeadPid());
    QFile firstState(dir.filePath(u"first.state"_s));
    QVERIFY(firstState.open(QIODevice::WriteOnly));
    firstState.close();
    WriteLock(dir.filePath(u"midway.lock"_s), DeadPid());
    WriteDraft(dir.filePath(u"midway.xml"_s));
    QFile partial(dir.filePath(u"midway.xml.Ab12Cd"_s));
    QVERIFY(partial.open(QIODevice::WriteOnly));
    partial.write("<?xml version=\"1.0\"?><declar");
    partial.close();
    QFile temporary(dir.filePath(u".quorvel-%1-3.part"_s.arg(DeadPid())));
    QVERIFY(temporary.open(QIODevice::WriteOnly));
    temporary.write("<?xml version=\"1.0\"?><declar");
    temporary.close();
    // A running window's partial write is its own business.
    Drafts::Session running(dir.path());
    QVERIFY(running.write(*DraftStore(), State));
    QFile runningPartial(running.path() + u".Zz99Yy"_s);
    QVERIFY(runningPartial.open(QIODevice::WriteOnly));
    runningPartial.close();

    std::vector<Drafts::Orphan> found = Drafts::FindOrphans(dir.path(), running.id());
    QCOMPARE(found.size(), std::size_t(1));
    found.clear();
    QCOMPARE(Entries(dir.path()), (QStringList{running.id() + u".lock"_s, running.id() + u".state"_s,
                                               running.id() + u".xml"_s, running.id() + u".xml.Zz99Yy"_s,
                                               u"midway.xml"_s}));
}

void TestDrafts::adopt_keepsTheDraftUnderTheSessionsLock()
{
    QTemporaryDir dir;
    WriteDraft(dir.filePath(u"old.xml"_s), u"旧"_s);
    Drafts::Session session(dir.path());
    std::vector<Drafts::Orphan> found = Drafts::FindOrphans(dir.path(), session.id());
    QCOMPARE(found.size(), std::size_t(1));
    session.adopt(std::move(found.front()));
    found.clear();
    QCOMPARE(session.path(), QFileInfo(dir.filePath(u"old.xml"_s)).absoluteFilePath());
    QVERIFY(session.hasDraft());
    QVERIFY(Drafts::FindOrphans(dir.path()).empty()); // held by the adopting window now
    QVERIFY(session.write(*DraftStore(u"新"_s), State));
    TOperateXML back;
    QVERIFY(back.LoadFromFile(dir.filePath(u"old.xml"_s)));
    QCOMPARE(back.GetValue(u"itemName"_s), u"新"_s);
    session.end();
    QVERIFY(!session.hasDraft());
}

namespace {

// What a session's writer reported, in order, with the thread each report came on.
struct Reports
{
    QStringList outcomes; // "ok", or the reason
    bool allOnThisThread = true;
    Drafts::Session::WriteDone callback()
    {
        return [this](const Result<void>& written) {
            outcomes << (written ? u"ok"_s : written.problem().message);
            allOnThisThread = allOnThisThread && QThread::currentThread() == QCoreApplication::instance()->thread();
        };
    }
};

QString DraftItemName(const QString& path)
{
    TOperateXML back;
    return back.LoadFromFile(path) ? back.GetValue(u"itemName"_s) : u"<unreadable>"_s;
}

// Every synced write takes this much longer while it lives, as on a busy disk.
struct SlowDisk
{
    explicit SlowDisk(int ms) { Storage::SetSyncDelayForTesting(ms); }
    ~SlowDisk() { Storage::SetSyncDelayForTesting(0); }
};

// A session writing in the background on a disk `slowerMs` slower per flush, reporting to `reports`.
struct Writing
{
    explicit Writing(int slowerMs) : disk(slowerMs), session(dir.path()) {}
    Result<void> hand(const QString& itemName)
    {
        return session.writeInBackground(*DraftStore(itemName), State, &context, reports.callback());
    }
    QTemporaryDir dir;
    const SlowDisk disk;
    QObject context;
    Reports reports;
    Drafts::Session session;
};

} // namespace

void TestDrafts::background_latestWinsReportedOnTheCallersThread()
{
    Writing writing(300);
    auto& [dir, disk, context, reports, session] = writing;
    QElapsedTimer handing;
    handing.start();
    for (const QString& name : {u"一"_s, u"二"_s, u"三"_s}) {
        QCOMPARE(Why(writing.hand(name)), QString());
    }
    // Three writes of at least 300 ms each, handed over without waiting for the disk.
    QVERIFY2(handing.elapsed() < 250, qPrintable(QString::number(handing.elapsed())));
    // At most the first one got under way; the second was replaced by the third before the
    // writer was free. The last handed over is what the draft holds, and each report says so.
    session.waitForWrites();
    QCOMPARE(DraftItemName(session.path()), u"三"_s);
    QTRY_VERIFY_WITH_TIMEOUT(!reports.outcomes.isEmpty(), 5000);
    QTest::qWait(100);
    QVERIFY2(reports.outcomes.size() <= 2, qPrintable(reports.outcomes.join(u'|')));
    QCOMPARE(reports.outcomes.count(u"ok"_s), reports.outcomes.size());
    QVERIFY(reports.allOnThisThread);
    QCOMPARE(Entries(dir.path()),
             (QStringList{session.id() + u".lock"_s, session.id() + u".state"_s, session.id() + u".xml"_s}));
}

void TestDrafts::background_endDropsWhatWaitsAndReportsNothing()
{
    Writing writing(200);
    auto& [dir, disk, context, reports, session] = writing;
    QVERIFY(writing.hand(u"一"_s));
    QVERIFY(writing.hand(u"二"_s));
    session.end();
    // The write under way ended before the draft was removed; nothing brings it back.
    QVERIFY(!session.hasDraft());
    QTest::qWait(500);
    QVERIFY(!session.hasDraft());
    QVERIFY2(reports.outcomes.isEmpty(), qPrintable(reports.outcomes.join(u'|')));
    // Only the lock, if the first write had begun by then.
    QVERIFY(Entries(dir.path()).isEmpty() || Entries(dir.path()) == QStringList{session.id() + u".lock"_s});

    // The session goes on: the next change makes a draft again and is reported.
    QVERIFY(writing.hand(u"三"_s));
    QTRY_COMPARE_WITH_TIMEOUT(reports.outcomes, QStringList{u"ok"_s}, 5000);
    QCOMPARE(DraftItemName(session.path()), u"三"_s);
}

void TestDrafts::background_failureReportedWithTheReason()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"data"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QObject context;
    Reports reports;
    Drafts::Session session(dir.filePath(u"data/drafts"_s));
    // Made into bytes at once; the folder is found missing on the writer's thread.
    QVERIFY(session.writeInBackground(*DraftStore(), State, &context, reports.callback()));
    QTRY_COMPARE_WITH_TIMEOUT(reports.outcomes.size(), 1, 5000);
    QVERIFY2(reports.outcomes.first().contains(dir.filePath(u"data/drafts"_s)), qPrintable(reports.outcomes.first()));

    // A store without a document cannot be made into bytes: said at once, nothing handed over.
    TOperateXML empty;
    const Result<void> refused = session.writeInBackground(empty, State, &context, reports.callback());
    QVERIFY(!refused);
    QVERIFY(!refused.problem().message.isEmpty());
}

void TestDrafts::background_sessionGoneFinishesTheWaitingWrite()
{
    QTemporaryDir dir;
    const SlowDisk disk(200);
    QObject context;
    QString path;
    {
        Drafts::Session session(dir.path());
        path = session.path();
        QVERIFY(session.writeInBackground(*DraftStore(u"一"_s), State, &context, {}));
        QVERIFY(session.writeInBackground(*DraftStore(u"二"_s), State, &context, {}));
    }
    // A window gone without ending its draft leaves the latest state, under no lock.
    QCOMPARE(DraftItemName(path), u"二"_s);
    const std::vector<Drafts::Orphan> orphans = Drafts::FindOrphans(dir.path());
    QCOMPARE(orphans.size(), std::size_t(1));
}

void TestDrafts::keepAside_renamesWithReason()
{
    QTemporaryDir dir;
    QFile torn(dir.filePath(u"torn.xml"_s));
    QVERIFY(torn.open(QIODevice::WriteOnly));
    torn.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration><record name=\"a\">");
    torn.close();
    std::vector<Drafts::Orphan> found = Drafts::FindOrphans(dir.path());
    QCOMPARE(found.size(), std::size_t(1));
    const Result<QString> keptAside = Drafts::KeepAside(found.front(), u"文件不完整"_s);
    QVERIFY2(keptAside && !keptAside->isEmpty(), qPrintable(Why(keptAside)));
    const QString aside = *keptAside;
    found.clear();
    QVERIFY(!QFileInfo::exists(dir.filePath(u"torn.xml"_s)));
    QFile kept(aside);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll().endsWith("<record name=\"a\">")); // nothing of it lost
    QFile reason(aside + u".txt"_s);
    QVERIFY(reason.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(reason.readAll()).trimmed(), u"文件不完整"_s);
    QVERIFY(Drafts::FindOrphans(dir.path()).empty()); // not offered again
}

void TestDrafts::write_failedMidway_leavesTheEarlierDraftWhole()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no file-size limit for one process to break a write off midway");
#else
    QTemporaryDir dir;
    Drafts::Session session(dir.path());
    QVERIFY(session.write(*DraftStore(u"earlier"_s), State));
    QFile file(session.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();

    // A draft far larger than the files this process may write now: the write breaks off.
    auto big = DraftStore(u"later"_s);
    big->SetValue(u"keyTechnic"_s, QString(200000, u'字'));
    rlimit previous{};
    getrlimit(RLIMIT_FSIZE, &previous);
    auto* handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    limit.rlim_cur = earlier.size() + 4096;
    setrlimit(RLIMIT_FSIZE, &limit);
    Drafts::WindowState later = State;
    later.page = 1;
    const Result<void> written = session.write(*big, later);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, handler);

    QVERIFY(!written);
    QVERIFY(!written.problem().message.isEmpty());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    QCOMPARE(Entries(dir.path()),
             (QStringList{session.id() + u".lock"_s, session.id() + u".state"_s, session.id() + u".xml"_s}));
    // The state went to the disk before the document broke off: the earlier document comes back
    // with the state it was written with.
    const Result<Drafts::Draft> read = Drafts::ReadDraft(session.path());
    QVERIFY2(read, qPrintable(Why(read)));
    QCOMPARE(read->document, earlier);
    QCOMPARE(read->state.page, State.page);
#endif
}

void TestDrafts::write_folderCannotBeMade_givesReason()
{
    QTemporaryDir dir;
    QFile blocker(dir.filePath(u"data"_s));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Drafts::Session session(dir.filePath(u"data/drafts"_s));
    const Result<void> written = session.write(*DraftStore(), State);
    QVERIFY(!written);
    QVERIFY2(written.problem().message.contains(dir.filePath(u"data/drafts"_s)), qPrintable(Why(written)));
}

void TestDrafts::unrestorable_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("reason"); // a part of the reason; empty: restorable

    QTest::newRow("as written") << QString() << QString() << QString();
    QTest::newRow("empty category of no type") << u"itemSort"_s << QString() << QString();
    QTest::newRow("date") << u"finishTime"_s << u"2021-13-40"_s << u"finishTime"_s;
    QTest::newRow("industry") << u"industry"_s << u"x1"_s << u"industry"_s;
    QTest::newRow("region") << u"itemAreaCity"_s << u"07"_s << u"itemAreaCity"_s;
    QTest::newRow("category") << u"itemSort"_s << u"01ab"_s << u"itemSort"_s;
    QTest::newRow("type") << u"sqType"_s << u"zero"_s << u"sqType"_s;
}

void TestDrafts::unrestorable()
{
    QFETCH(QString, record);
    QFETCH(QString, value);
    QFETCH(QString, reason);
    auto draft = DraftStore();
    if (!record.isEmpty())
        draft->SetValue(record, value);
    const QString found = Drafts::Unrestorable(*draft);
    if (reason.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(reason), qPrintable(found));
}

// The document is read as it was written, with the state written with it, whatever instant a write
// was cut off at; a state that belongs to no document of the pair is refused.
void TestDrafts::readDraft_documentAndItsState_data()
{
    QTest::addColumn<QString>("left");
    QTest::addColumn<QString>("itemName"); // of the document read; empty: refused
    QTest::addColumn<int>("page");         // of the state read
    QTest::addColumn<QString>("reason");   // a part of the reason when refused

    QTest::newRow("both files of the last write") << u"last"_s << u"二"_s << 1 << QString();
    QTest::newRow("killed before the document") << u"state only"_s << u"一"_s << 0 << QString();
    QTest::newRow("a document of neither write") << u"foreign"_s << QString() << 0 << u"不属于这份草稿"_s;
    QTest::newRow("state cut short") << u"state cut"_s << QString() << 0 << u"无法读取"_s;
    QTest::newRow("an earlier version's draft") << u"earlier version"_s << u"x"_s << 0 << QString();
    QTest::newRow("a declaration, not a draft") << u"declaration"_s << QString() << 0 << u"attach"_s;
}

void TestDrafts::readDraft_documentAndItsState()
{
    QFETCH(QString, left);
    QFETCH(QString, itemName);
    QFETCH(int, page);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    Drafts::Session session(dir.path());
    const QString path = session.path();
    QVERIFY(session.write(*DraftStore(u"一"_s), State));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    file.close();
    Drafts::WindowState second = State;
    second.page = 1;
    QVERIFY(session.write(*DraftStore(u"二"_s), second));

    const auto put = [](const QString& at, const QByteArray& bytes) {
        QFile out(at);
        QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(bytes);
    };
    if (left == u"state only") {
        put(path, first);
    } else if (left == u"foreign") {
        put(path, QByteArray(first).replace("一", "三"));
    } else if (left == u"state cut") {
        QFile state(Drafts::StatePathOf(path));
        QVERIFY(state.open(QIODevice::ReadWrite));
        QVERIFY(state.resize(state.size() / 2));
    } else if (left == u"earlier version" || left == u"declaration") {
        QVERIFY(QFile::remove(Drafts::StatePathOf(path)));
        auto store = DraftStore(u"x"_s);
        if (left == u"declaration")
            store->SetValue(u"attach"_s, u"a.pdf;b.pdf"_s);
        QVERIFY(store->SaveToFile(path));
    }

    const Result<Drafts::Draft> read = Drafts::ReadDraft(path);
    if (itemName.isEmpty()) {
        QVERIFY(!read);
        QVERIFY2(read.problem().message.contains(reason), qPrintable(Why(read)));
        return;
    }
    QVERIFY2(read, qPrintable(Why(read)));
    TOperateXML back;
    QVERIFY(back.LoadFromBytes(read->document, path));
    QCOMPARE(back.GetValue(u"itemName"_s), itemName);
    QCOMPARE(read->state.page, page);
    QCOMPARE(read->state.rows.first().path, State.rows.first().path);
}

void TestDrafts::windowState_roundTrip()
{
    const Drafts::WindowState state{
        1,
        0,
        {{u"a;b.pdf"_s, u"/home/用户/a;b.pdf"_s, u"/home/用户/a;b.pdf"_s}, {QString(), QString(), QString()},
         {u"手写"_s, QString(), QString()}},
        {{u"meKeyTechnic"_s, u"工艺\n第二行 "_s, false, false}, {u"edtIndustry"_s, u"其他"_s, true, true}},
        u"/home/用户/收到的申报/"_s,
        u"/home/用户/申报/"_s};
    Drafts::WindowState back;
    QVERIFY(Drafts::DecodeWindowState(Drafts::EncodeWindowState(state), back));
    QCOMPARE(back.page, 1);
    QCOMPARE(back.tableType, 0);
    QCOMPARE(back.rows.size(), 3);
    QCOMPARE(back.rows.at(0).path, u"/home/用户/a;b.pdf"_s);
    QCOMPARE(back.rows.at(2).text, u"手写"_s);
    // A row's file as a load gave it, and the folder it came from, so that a restored window keeps
    // refusing what that folder links to outside itself.
    QCOMPARE(back.rows.at(0).loaded, u"/home/用户/a;b.pdf"_s);
    QCOMPARE(back.rows.at(1).loaded, QString());
    QCOMPARE(back.loadedFolder, u"/home/用户/收到的申报/"_s);
    QCOMPARE(back.lastFolder, u"/home/用户/申报/"_s);
    QCOMPARE(back.inputs.size(), 2);
    QCOMPARE(back.inputs.at(0).value, u"工艺\n第二行 "_s);
    QVERIFY(!back.inputs.at(0).hidden && !back.inputs.at(0).disabled);
    QVERIFY(back.inputs.at(1).hidden && back.inputs.at(1).disabled);
}

void TestDrafts::windowState_refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("file names") << u"a.pdf;b.pdf"_s;
    QTest::newRow("no rows") << u"{\"page\":0,\"tableType\":-1,\"rows\":[],\"inputs\":[]}"_s;
    QTest::newRow("no inputs") << u"{\"page\":0,\"tableType\":-1,\"rows\":[[\"\",\"\"]]}"_s;
    QTest::newRow("input not a triple") << u"{\"page\":0,\"tableType\":-1,\"rows\":[[\"\",\"\"]],\"inputs\":[[\"a\",1,\"\"]]}"_s;
    QTest::newRow("page 2") << u"{\"page\":2,\"tableType\":-1,\"rows\":[[\"\",\"\"]],\"inputs\":[]}"_s;
    QTest::newRow("row not a pair") << u"{\"page\":0,\"tableType\":-1,\"rows\":[[\"\"]],\"inputs\":[]}"_s;
    QTest::newRow("cut short") << u"{\"page\":0,\"tableType\":-1,\"rows\":[[\"\",\""_s;
}

void TestDrafts::windowState_refused()
{
    QFETCH(QString, text);
    Drafts::WindowState state;
    QVERIFY(!Drafts::DecodeWindowState(text, state));
}

// "--hold LOCK": takes the lock as a window does, says so and waits to be killed.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArrayView(argv[1]) == "--hold") {
        QLockFile lock(QString::fromLocal8Bit(argv[2]));
        lock.setStaleLockTime(0);
        if (!lock.tryLock(0))
            return 1;
        std::fputs("locked\n", stdout);
        std::fflush(stdout);
        QThread::sleep(60);
        return 0;
    }
    TestDrafts test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_drafts.moc"
