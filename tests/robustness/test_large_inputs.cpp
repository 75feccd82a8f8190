// Files of 200 MB, far beyond any declaration, generated here into a temporary folder (never kept
// in the repository). Each is loaded by the helper in a process of its own, whose peak resident
// size is its own: the load must finish or refuse, in bounded time and memory, and a refusal
// must name the file.
#include "support/Robust.h"

#include "record_store/UnitXML.h"
#include "testing/OpenFaults.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;

namespace {

const QString Helper = QStringLiteral(ROBUSTNESS_HELPER);
constexpr qint64 TargetBytes = 200LL * 1024 * 1024;
// A 32-bit desktop process, the program's target, has 2 GiB of address space.
constexpr qint64 MemoryBoundKiB = 512LL * 1024;

// Faults reported to the owners and not mended yet; see QUORVEL_OPEN_FAULT.
const Testing::OpenFaults Open = {};

using Writer = std::function<bool(QFile&)>;

// Writes `head`, then `chunk` until the file holds about 200 MB, then `tail`.
Writer Repeated(QByteArray head, QByteArray chunk, QByteArray tail)
{
    return [=](QFile& file) {
        if (file.write(head) != head.size())
            return false;
        QByteArray block;
        while (block.size() < 1024 * 1024)
            block += chunk;
        for (qint64 written = head.size(); written < TargetBytes; written += block.size()) {
            if (file.write(block) != block.size())
                return false;
        }
        return file.write(tail) == tail.size();
    };
}

const QByteArray Declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<declaration>\n";

} // namespace

class TestLargeInputs : public QObject
{
    Q_OBJECT

private slots:
    void loadIsBounded_data();
    void loadIsBounded();
};

void TestLargeInputs::loadIsBounded_data()
{
    QTest::addColumn<Writer>("writer");

    QTest::newRow("200 MB of well-formed records")
        << Repeated(Declaration,
                    "<record name=\"r\"><description>说明</description><value>" + QByteArray(100, 'x') +
                        "</value><maxLength>50</maxLength></record>\n",
                    "</declaration>\n");
    QTest::newRow("one value of 200 MB")
        << Repeated(Declaration + "<record name=\"a\"><description>d</description><value>",
                    QByteArray("工艺"), "</value><maxLength/></record></declaration>\n");
    QTest::newRow("a record name of 200 MB")
        << Repeated(Declaration + "<record name=\"", QByteArray("n"),
                    "\"><description/><value/><maxLength/></record></declaration>\n");
    QTest::newRow("a comment of 200 MB")
        << Repeated(Declaration + "<!--", QByteArray("comment "), "-->\n</declaration>\n");
    QTest::newRow("200 MB of blanks between records")
        << Repeated(Declaration, QByteArray("  \n"), "</declaration>\n");
    QTest::newRow("200 MB of one element's children, never closed") << Repeated(
        Declaration + "<record name=\"a\">", QByteArray("<description>d</description>"), QByteArray());
    QTest::newRow("200 MB that are not XML")
        << Repeated(QByteArray(), QByteArray("\x01\xfe\x00\x9c", 4), QByteArray());
}

void TestLargeInputs::loadIsBounded()
{
    QFETCH(Writer, writer);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"太湖治理20240305.xml"_s);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(writer(file));
    }

    QProcess process;
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(Helper, {u"load"_s, path});
    QVERIFY(process.waitForStarted());
    const bool finished = process.waitForFinished(180000);
    if (!finished)
        process.kill();
    QVERIFY2(finished, "the load did not end within three minutes");
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);

    QMap<QString, QString> report;
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(u'\n')) {
        const qsizetype cut = line.indexOf(u'=');
        if (cut > 0)
            report.insert(line.left(cut), line.mid(cut + 1));
    }
    const qint64 peak = report.value(u"peak_rss_kib"_s).toLongLong();
    qInfo("%s: %s in %s ms, %s records, peak resident size %lld MiB%s", QTest::currentDataTag(),
          qPrintable(report.value(u"result"_s)), qPrintable(report.value(u"milliseconds"_s)),
          qPrintable(report.value(u"records"_s)), peak / 1024,
          report.value(u"error"_s).isEmpty()
              ? ""
              : qPrintable(u"; "_s +
                           report.value(u"error"_s).mid(report.value(u"error"_s).indexOf(u"\": "_s) + 3)));

    QVERIFY2(report.value(u"result"_s) == u"loaded" || report.value(u"result"_s) == u"refused",
             qPrintable(report.value(u"result"_s)));
    if (report.value(u"result"_s) == u"refused")
        QVERIFY2(report.value(u"error"_s).contains(path), qPrintable(report.value(u"error"_s)));
    QVERIFY(peak > 0);
#if !defined(__SANITIZE_ADDRESS__)
    // (AddressSanitizer's shadow memory and quarantine inflate the size beyond the program's own.)
    QUORVEL_OPEN_FAULT(Open, "memory");
    QVERIFY2(peak < MemoryBoundKiB, qPrintable(u"peak resident size %1 MiB"_s.arg(peak / 1024)));
#endif
}

QTEST_MAIN(TestLargeInputs)
#include "test_large_inputs.moc"
