// Many programs saving the same project at the same second into one directory and one list of
// saved files: every save is told "保存成功", gets a folder of its own, holds its own attachment
// under the one name they share, and is listed once.
#include "support/Robust.h"

#include "record_store/UnitXML.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

class TestConcurrentSaves : public QObject
{
    Q_OBJECT

private slots:
    void everySaveItsOwnFolderAndLine_data();
    void everySaveItsOwnFolderAndLine();
};

void TestConcurrentSaves::everySaveItsOwnFolderAndLine_data()
{
    QTest::addColumn<int>("programs");
    QTest::addColumn<int>("rounds");
    // Programs times rounds gives the saves expected at the end: 10 here, 60 in the next row.
    QTest::newRow("two at once") << 2 << 5;
    QTest::newRow("twelve at once") << 12 << 5;
}

void TestConcurrentSaves::everySaveItsOwnFolderAndLine()
{
    QFETCH(int, programs);
    QFETCH(int, rounds);

    QTemporaryDir root;
    const QString exe = root.filePath(u"exe"_s);
    const QString target = root.filePath(u"target"_s);
    QVERIFY(QDir().mkpath(exe) && QDir().mkpath(target));
    // Put in place before any program starts; otherwise each helper would find it missing and copy
    // it itself, at the same time as the others.
    QVERIFY(QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), exe + u"/Quorvel.xml"_s));

    int saves = 0;
    for (int round = 0; round < rounds; ++round) {
        // If a check fails and the function returns early, destroying the QProcess objects kills
        // the helpers still running.
        std::vector<std::unique_ptr<QProcess>> running;
        for (int p = 0; p < programs; ++p) {
            // Unique across the whole run, for example "r3-p7". It goes into both the declaration
            // and the attachment, which lets the checks below tell whose file lies where.
            const QString marker = u"r%1-p%2"_s.arg(round).arg(p);
            // Every program attaches a file of the same name with content of its own.
            const QString source = root.filePath(marker + u"/图纸.bin"_s);
            QVERIFY(QDir().mkpath(QFileInfo(source).path()));
            // Repeating a five-byte marker gives 250000 bytes, so a copy mixed from two programs
            // would not match.
            QVERIFY(Robust::WriteAll(source, marker.toUtf8().repeated(50000)));
            auto process = std::make_unique<QProcess>();
            process->setStandardErrorFile(QProcess::nullDevice());
            process->start(QStringLiteral(ROBUSTNESS_HELPER), {u"save"_s, exe, target, marker, source});
            running.push_back(std::move(process));
        }
        // Waiting begins only once the whole round has been started, so that its saves can
        // overlap. The next round starts after this one has finished and meets the folders it
        // left.
        for (const auto& process : running) {
            QVERIFY(process->waitForFinished(60000));
            const QByteArray out = process->readAllStandardOutput();
            // The helper also exits with a code other than 0 when a dialog appeared that it had no
            // answer for.
            QVERIFY2(process->exitCode() == 0 && out.contains("message=保存成功"), out.constData());
            ++saves;
        }
    }

    const QList<QByteArray> lines = Robust::ReadAll(exe + u"/SavePath.txt"_s).split('\n');
    QSet<QString> listed, markers, folders;
    for (const QByteArray& raw : lines) {
        // Splitting at "\n" leaves a "\r" on each line and an empty piece after the last one;
        // trimming removes the first, and the check below skips the second.
        const QString line = QString::fromUtf8(raw).trimmed();
        if (line.isEmpty())
            continue;
        QVERIFY2(!listed.contains(line), qPrintable(u"listed twice: "_s + line));
        listed.insert(line);
        TOperateXML store;
        QVERIFY2(store.LoadFromFile(line), qPrintable(store.LastError()));
        const QString marker = store.GetValue(u"keyTechnic"_s);
        QVERIFY2(!markers.contains(marker), qPrintable(u"two lines for "_s + marker));
        markers.insert(marker);
        const QString folder = QFileInfo(line).path();
        folders.insert(folder);
        // The folder is taken from the listed path, so this ties the list line, the declaration
        // and the attachment to the same save.
        QVERIFY2(Robust::ReadAll(folder + u"/图纸.bin"_s) == marker.toUtf8().repeated(50000),
                 qPrintable(u"the attachment of "_s + marker + u" is another's"_s));
    }
    qInfo("%d programs x %d rounds: %lld lines, %lld folders", programs, rounds, qint64(listed.size()),
          qint64(folders.size()));
    QCOMPARE(int(listed.size()), saves);
    QCOMPARE(int(folders.size()), saves);
    // Counts what is really on disk, hidden folders included, so a folder left behind without a
    // line in the list fails too.
    QCOMPARE(QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden).size(), saves);
}

// No GUI is needed here, since the windows live in the helper processes.
QTEST_GUILESS_MAIN(TestConcurrentSaves)
#include "test_concurrent_saves.moc"
