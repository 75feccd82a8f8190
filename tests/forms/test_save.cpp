// The save command end to end: the dialog, the declaration folder and file, every record's value,
// the attachment copies, the list of saved files and each way a save can fail.
#include "testing/Filling.h"
#include "platform/ApplicationTesting.h"
#include "testing/WindowFixture.h"

#include "record_store/UnitXML.h"
#include "storage/DurableFile.h"
#include "storage/DurableFileTesting.h"
#include "storage/NameLength.h"
#include "testing/FileSizeLimit.h"
#include "testing/TestSystem.h"
#include "forms/UnitListFile.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QFile>
#include <QMap>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;
using Platform::DialogRequest;
using Platform::MsgIcon;

namespace {

// Holds no blanks, although fillAll types it with one on each side. The expected folder and file
// names use it bare while the itemName record is expected with both blanks, so the tests tell
// trimming for paths apart from keeping the entry as typed.
const QString ProjectName = u"太湖治理"_s;
const QString TimeText = u"20240305_153045"_s; // the fixed clock's date and time of day
const QString DateText = u"20240305"_s;

// Global because the clock handed to Platform is a captureless lambda, which can read a global but
// no member. Assigning to it moves the clock for the next save, and save() builds its expected
// path from it.
QDateTime g_now;

using PageRecords = QMap<QString, QString>;

// A declaration that passes the checks, with every field of both pages filled in. `category`
// picks the application type and category: "0:1" is type 0, category 1 of cbItemSort.
void fillAll(TfrmMain& w, const QString& category = u"0:1"_s)
{
    // "0:3" splits into "0" and "3". The first part goes to cbZxType and also picks the box for
    // the second: cbItemSort for type 0, cbItemSort1 for any other type.
    const QStringList type = category.split(u':');
    // The amounts agree with each other, so change them together: 100 + 50 is the 150 of
    // edtFactInvest, as is 100 + 20 + 30 on the other page, and 150 of 200 is the 75 percent in
    // both edtInvestReadyDone fields. The reductions deliberately differ from a plain subtraction:
    // 9 - 3 is 6 but edtCleSo holds 6.5, and 2 - 1 is 1 but edtCleNh holds 1.25. A save that wrote
    // a computed difference in place of the entry would therefore fail.
    apply(w, {u"cbApplyTime=3"_s, u"edtItemName= "_s + ProjectName + u" "_s, u"edtItemTakeDept=承担单位"_s,
              u"edtArtMan=法人"_s, u"edtItemPrincipal=负责人"_s, u"edtPrincipalTel=025-1"_s,
              u"edtPrincipalPhone=139"_s, u"edtPrincipalEmail=a@b.cn"_s, u"edtPrincipalFax=025-2"_s,
              u"cbIndustry=15"_s, u"edtIndustry=其他行业"_s, u"cbDrainage=2"_s, u"cbItemAreaCity=6"_s,
              u"cbItemCounty=1"_s, u"edtInvest=200"_s, u"edtFactInvest=150"_s, u"edtDeclareBonus=20.00"_s,
              u"meKeyTechnic=工艺\n第二行"_s, u"meItemContentSize=规模"_s, u"dtpItemBegainTime=2020-01-02"_s,
              u"edtItemBegainTime=2020-01-02"_s, u"dtpFinishTime=2021-06-30"_s, u"edtFinishTime=2021-06-30"_s,
              u"edtConstructDept=施工单位"_s, u"edtPlanningName=规划"_s,
              // point-source page
              u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=6"_s, u"edtPreSo=9"_s, u"edtAftSo=3"_s,
              u"edtCleSo=6.5"_s, u"edPreNh=2"_s, u"edtAftNh=1"_s, u"edtCleNh=1.25"_s, u"cbProjectState1=5"_s,
              u"edtProjectState1=筹建中"_s, u"meOtherBenefit=其他效益"_s, u"edtProjectReadyDone1=60"_s,
              u"edtInvestReadyDone1=75"_s, u"edtGovInvest=100"_s, u"edtSelfPrepare=50"_s,
              u"edtCheckDept=验收单位"_s, u"edtIicenceId=3201"_s,
              // public-welfare page
              u"dtpFirstPassTime=2019-04-05"_s, u"edtFirstPassTime=2019-04-05"_s,
              u"dtpResearchPassTime=2019-05-06"_s, u"meItemBackground=背景"_s, u"cbProjectState=2"_s,
              u"edtProjectReadyDone=40"_s, u"edtInvestReadyDone=75.0"_s, u"edtPhaseFruit=成果"_s,
              u"HJXYEdt=环境效益"_s, u"edtGovInvest1=100"_s, u"edtBankProvide=20"_s, u"edtSelfPrepare1=30"_s,
              // the category last: it decides the page
              u"cbZxType="_s + type.at(0),
              (type.at(0) == u"0"_s ? u"cbItemSort="_s : u"cbItemSort1="_s) + type.at(1)});
}

// A file that cannot be opened gives an empty array, the same as an empty file. A comparison with
// non-empty content fails as it should, but where the expected side is also read from disk the
// caller has to rule out an empty result first.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failing QVERIFY or QCOMPARE here returns from this helper alone. The test is marked as failed,
// but its remaining lines still run. The content is flushed when the QFile goes out of scope, so
// callers can read the file as soon as this returns.
void writeAll(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// Qt Test runs the private slots in the order declared, and init and cleanup around every data
// row, so each row gets a fixed clock and an empty target folder. Most tests build a window over
// the marked template, fill it, queue the answers to the dialogs, click save and then examine
// three things: the recorded dialogs, the target folder and the list of saved files. A slot named
// like a test plus "_data" supplies its rows.
class TestSave : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void save_writesFolderFileAndList();
    void save_writesEveryRecord_data();
    void save_writesEveryRecord();
    void save_recordValue_data();
    void save_recordValue();
    void save_fileIsAsStored_data();
    void save_fileIsAsStored();
    void save_twiceAtDifferentSeconds_twoFoldersTwoLines_data();
    void save_twiceAtDifferentSeconds_twoFoldersTwoLines();
    void save_twiceAtTheSameSecond_secondFolderOfItsOwn();
    void save_longProjectName_data();
    void save_longProjectName();
    void attachments_copiedAndNamed();
    void attachments_emptyRow0KeepsItsPlace();
    void attachments_missingSource_warnsAndSaves();
    void attachments_copyFailureGivesReason_data();
    void attachments_copyFailureGivesReason();
    void attachments_eachCopyKeepsItsFile_data();
    void attachments_eachCopyKeepsItsFile();

    void cancelledDialog_writesNothing();
    void folderCannotBeMade_data();
    void folderCannotBeMade();
    void unusableProjectName_data();
    void unusableProjectName();
    void failedCheck_asksNothing();
    void savedListUnreadable_warns();
    void savedListInClosedFolder_isUpdated();
    void savedListCannotBeWritten_keepsTheList_data();
    void savedListCannotBeWritten_keepsTheList();
    void savedListNotUpdated_oneMessageSaysAll();
    void slowCopies_progressAndCancel_data();
    void slowCopies_progressAndCancel();
    void slowDisk_progressShowsTheSync();
    void savedListIsALink_data();
    void savedListIsALink();

private:
    // Runs a save of the window answered with a file in `m_target`; returns the declaration path.
    QString save(WindowFixture& f);
    // With the defaults this is <target>/太湖治理_20240305_153045/太湖治理20240305.xml. The folder carries
    // date and time after an underscore, the file the date alone with no underscore. It is worked
    // out and not looked up, so a returned path says nothing about whether the file exists.
    QString expectedPath(const QString& time = TimeText, const QString& date = DateText) const
    {
        return m_target->path() + u'/' + ProjectName + u'_' + time + u'/' + ProjectName + date + u".xml"_s;
    }
    // The list lies in the fixture's own folder, apart from the folder the declarations go to. A
    // test can thus damage or lock one without touching the other.
    QString listPath(WindowFixture& f) const { return f.path(u"SavePath.txt"_s); }

    // Lives as long as the test object, since windows in nearly all tests read the template from
    // it. The target folder below is made anew for each row.
    QTemporaryDir m_templateDir;
    QString m_template; // the project's template with a value in every record
    std::unique_ptr<QTemporaryDir> m_target;
};

void TestSave::initTestCase()
{
    // Every record of the template holds a value, so that a record the save leaves alone shows.
    TOperateXML store;
    QVERIFY2(store.LoadFromFile(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml")),
             qPrintable(store.LastError()));
    // The value names its record: "invest" becomes "tpl-invest". After a save, a value that still
    // starts with "tpl-" shows that the save did not write that record, and no field filled by
    // fillAll holds such a text.
    for (int i = 0; i < store.Records().Count(); ++i) {
        const QString name = store.Records().Items(i).Name;
        store.SetValue(name, u"tpl-"_s + name);
    }
    m_template = m_templateDir.filePath(u"Quorvel.xml"_s);
    // If this or the load above fails, Qt Test runs none of the test functions, so they need not
    // check that the template exists.
    QVERIFY2(store.SaveToFile(m_template), qPrintable(store.LastError()));
}

// Runs before each data row too. The lambda reads g_now at every call, so a test that assigns
// g_now between two saves moves the clock without setting it again. The new target folder is what
// lets tests demand that it is empty or holds exactly one entry.
void TestSave::init()
{
    g_now = QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45));
    Platform::SetClockForTesting([] { return g_now; });
    m_target = std::make_unique<QTemporaryDir>();
}

// Runs after a failed row as well, so the fixed clock does not outlast its test. Resetting
// m_target deletes the folder with its content, which is why a test that takes write permission
// away below it has to give it back.
void TestSave::cleanup()
{
    Platform::SetClockForTesting({});
    m_target.reset();
}

// The answers are queued before the click because tbnSaveClick asks its questions while it runs.
// From the chosen file only the directory counts: "chosen.xml" appears nowhere in the result. The
// returned path assumes ProjectName and the first save of its second, so tests with another name,
// or with a second save in the same second, build the path themselves.
QString TestSave::save(WindowFixture& f)
{
    f.dialogs.answerSave(m_target->filePath(u"chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();
    return expectedPath(g_now.toString(u"yyyyMMdd_HHmmss"_s), g_now.toString(u"yyyyMMdd"_s));
}

void TestSave::save_writesFolderFileAndList()
{
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    // Drops what was recorded while the fields were filled, so the request count below covers the
    // save alone.
    f.dialogs.clear();
    const QString path = save(f);

    const QList<DialogRequest> requests = f.dialogs.requests();
    QCOMPARE(requests.size(), 2);
    QCOMPARE(requests.at(0).kind, DialogRequest::Kind::SaveFile);
    QCOMPARE(requests.at(0).text, u"XML文件(*.xml)|*.xml"_s);
    QCOMPARE(requests.at(0).initialDir, f.folder());
    // The dialog proposes date and time in the file name, but the file written carries the date
    // only; the time goes into the folder's name. The two names are therefore checked separately.
    QCOMPARE(requests.at(0).proposedName, ProjectName + u"_20240305_153045.xml"_s);
    QCOMPARE(requests.at(1).kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests.at(1).text, u"保存成功，请检查文件 ：\n\r  "_s + path);
    QCOMPARE(requests.at(1).caption, u"提示"_s);
    QCOMPARE(requests.at(1).icon, MsgIcon::Information);
    QVERIFY(f.dialogs.unexpected().isEmpty());

    QCOMPARE(QDir(m_target->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{ProjectName + u"_20240305_153045"_s});
    // Hidden entries are listed too, so that a temporary file left behind under a dotted name
    // makes the test fail. The declaration must be the single entry.
    QCOMPARE(QDir(QFileInfo(path).path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{ProjectName + u"20240305.xml"_s});
    // A list that did not exist before starts with this one line: the full path in UTF-8, ended by
    // CR LF.
    QCOMPARE(readAll(listPath(f)), path.toUtf8() + "\r\n");
}

void TestSave::save_writesEveryRecord_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<int>("page");
    QTest::addColumn<PageRecords>("pageRecords");

    // The codes in itemSort count from one while the boxes count from zero: "0:1" gives "01" and
    // "02", hence 0102, and "1:1" gives 0202. The record sqType keeps the type's index as it is,
    // and zxType is the page number plus one. firstPassTime keeps its template value here, because
    // this page does not write it.
    const QMap<QString, QString> pointSource = {
        {u"itemSort"_s, u"0102"_s},
        {u"zxType"_s, u"1"_s},
        {u"sqType"_s, u"0"_s},
        {u"projectReadyDone"_s, u"60"_s},
        {u"investReadyDone"_s, u"75"_s},
        {u"projectState"_s, u"筹建中"_s},
        {u"firstPassTime"_s, u"tpl-firstPassTime"_s},
        {u"researchPassTime"_s, u"tpl-researchPassTime"_s},
    };
    // researchPassTime stays at the template's value on this page too, although fillAll sets
    // dtpResearchPassTime. The "75.0" of investReadyDone is kept as typed, unlike the total
    // investment, which loses such a zero.
    QMap<QString, QString> welfare = {
        {u"itemSort"_s, u"0104"_s},
        {u"zxType"_s, u"2"_s},
        {u"sqType"_s, u"0"_s},
        {u"projectReadyDone"_s, u"40"_s},
        {u"investReadyDone"_s, u"75.0"_s},
        {u"projectState"_s, u"设备安装阶段"_s},
        {u"firstPassTime"_s, u"2019-04-05"_s},
        {u"researchPassTime"_s, u"tpl-researchPassTime"_s},
    };
    QTest::newRow("point source") << u"0:1"_s << 0 << pointSource;
    QTest::newRow("public welfare of type 0") << u"0:3"_s << 1 << welfare;
    // Adding a row copies the map into the test data, so changing it here for the third row leaves
    // the second one as it was.
    welfare[u"itemSort"_s] = u"0202"_s;
    welfare[u"sqType"_s] = u"1"_s;
    QTest::newRow("public welfare of type 1") << u"1:1"_s << 1 << welfare;
}

void TestSave::save_writesEveryRecord()
{
    QFETCH(QString, category);
    QFETCH(int, page);
    QFETCH(PageRecords, pageRecords);

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w(), category);
    // Makes sure the category really opened the intended page before the save. Otherwise the
    // expected records of the wrong page would be compared and the failure would point at the
    // values.
    QCOMPARE(f->Notebook1->currentIndex(), page);
    const QString path = save(f);
    QVERIFY2(QFileInfo::exists(path), qPrintable(f.dialogs.messages().join(u'\n')));

    // Records that do not depend on the page. The amounts of both pages are among them:
    // pollgovInvest and protgovInvest are written whichever page is shown. City 6 and county 1
    // become "0702", each index plus one in two digits, while cbDrainage index 2 becomes "02" and
    // cbIndustry index 15 becomes "15" without the addition. attach is empty because no attachment
    // was chosen, so it must not keep its "tpl-" value.
    QMap<QString, QString> expected = {
        {u"applyTime"_s, u"2011"_s},
        {u"itemName"_s, u" 太湖治理 "_s},
        {u"itemTakeDept"_s, u"承担单位"_s},
        {u"artMan"_s, u"法人"_s},
        {u"itemPrincipal"_s, u"负责人"_s},
        {u"principalTel"_s, u"025-1"_s},
        {u"principalPhone"_s, u"139"_s},
        {u"principalEmail"_s, u"a@b.cn"_s},
        {u"principalFax"_s, u"025-2"_s},
        {u"industry"_s, u"15"_s},
        {u"Otherindustry"_s, u"其他行业"_s},
        {u"drainage"_s, u"02"_s},
        {u"itemAreaCity"_s, u"0702"_s},
        {u"invest"_s, u"200"_s},
        {u"factInvest"_s, u"150"_s},
        {u"declareBonus"_s, u"20.00"_s},
        {u"keyTechnic"_s, u"工艺\n第二行"_s},
        {u"itemContentSize"_s, u"规模"_s},
        {u"itemBegainTime"_s, u"2020-01-02"_s},
        {u"finishTime"_s, u"2021-06-30"_s},
        {u"constructDept"_s, u"施工单位"_s},
        {u"aftCod"_s, u"4"_s},
        {u"cleCod"_s, u"6"_s},
        {u"preSo"_s, u"9"_s},
        {u"aftSo"_s, u"3"_s},
        {u"cleSo"_s, u"6.5"_s},
        {u"preNh"_s, u"2"_s},
        {u"aftNh"_s, u"1"_s},
        {u"cleNh"_s, u"1.25"_s},
        {u"otherBenefit"_s, u"其他效益"_s},
        {u"pollgovInvest"_s, u"100"_s},
        {u"protgovInvest"_s, u"100"_s},
        {u"licenceId"_s, u"3201"_s},
        {u"checkDept"_s, u"验收单位"_s},
        {u"itemBackground"_s, u"背景"_s},
        {u"phaseFruit"_s, u"成果"_s},
        {u"bankProvide"_s, u"20"_s},
        {u"pollselfPrepare"_s, u"50"_s},
        {u"protselfPrepare"_s, u"30"_s},
        {u"PreCod"_s, u"10"_s},
        {u"envBenefit"_s, u"环境效益"_s},
        {u"planProjectName"_s, u"规划"_s},
        {u"attach"_s, QString()},
    };
    // Joins in the records that differ by page. A record missing from the joined map is expected
    // to hold "tpl-" and its name, so a new record in the template is covered without a change
    // here as long as the save leaves it alone.
    expected.insert(pageRecords);

    TOperateXML saved;
    QVERIFY2(saved.LoadFromFile(path), qPrintable(saved.LastError()));
    QSet<QString> seen;
    for (int i = 0; i < saved.Records().Count(); ++i) {
        const TXMLRecord& record = saved.Records().Items(i);
        seen.insert(record.Name);
        const QString want = expected.value(record.Name, u"tpl-"_s + record.Name);
        QVERIFY2(record.Value == want, qPrintable(record.Name + u": "_s + record.Value + u" != "_s + want));
    }
    // The loop above visits records found in the file, so an expected name that the template does
    // not have would go unnoticed there. This pass reports it.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(seen.contains(it.key()), qPrintable(u"template lacks "_s + it.key()));
}

// The whole file, byte for byte, as this program has always written it for these entries: the
// records' order, their values and the document's form. The files in data/ were written by the
// save of the window before its records were read through the field table.
void TestSave::save_fileIsAsStored_data()
{
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("stored");
    QTest::newRow("point source") << u"0:1"_s << u"saved_point_source.xml"_s;
    QTest::newRow("public welfare of type 0") << u"0:3"_s << u"saved_public_welfare_0.xml"_s;
    QTest::newRow("public welfare of type 1") << u"1:1"_s << u"saved_public_welfare_1.xml"_s;
}

void TestSave::save_fileIsAsStored()
{
    QFETCH(QString, category);
    QFETCH(QString, stored);

    QTemporaryDir sources;
    writeAll(sources.filePath(u"甲.txt"_s), "alpha");
    writeAll(sources.filePath(u"b.txt"_s), "beta");
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w(), category);
    // Each answer is queued just before the click that uses it. Row 0 has the button btnLl;
    // further rows get theirs when AddAttachmentRow makes them, named btnLl1, btnLl2 and so on,
    // which is why they are looked up by name.
    f.dialogs.answerOpen(sources.filePath(u"甲.txt"_s));
    f->btnLlClick(f->btnLl);
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"b.txt"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl1"_s));
    f.dialogs.clear();

    const QString path = save(f);
    QVERIFY2(QFileInfo::exists(path), qPrintable(f.dialogs.messages().join(u'\n')));
    const QByteArray expected = readAll(QStringLiteral(QUORVEL_TEST_DATA "/") + stored);
    // readAll gives an empty array for a missing reference file. Without this check, a comparison
    // of two unreadable files would pass.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(readAll(path), expected);
}

void TestSave::save_recordValue_data()
{
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("value");

    // The total investment is stored in general number form when it holds a point.
    const std::pair<const char*, const char*> invests[] = {
        {"12.50", "12.5"}, {"3.0", "3"}, {".5", "0.5"}, {"125", "125"}, {"125.", "125"}, {"0080", "0080"}};
    // The actual and government amounts follow the total and the own share is emptied, so the sums
    // still agree and the completed share is 100 percent. Without that, the changed total would
    // contradict the 150 from fillAll. An entry without a point is stored untouched, so "0080"
    // keeps its zeros, while "12.50" becomes "12.5" and "125." becomes "125".
    for (const auto& [typed, stored] : invests) {
        const QString text = QString::fromLatin1(typed);
        QTest::addRow("invest %s", typed)
            << QStringList{u"edtInvest="_s + text, u"edtFactInvest="_s + text, u"edtGovInvest="_s + text,
                           u"edtSelfPrepare="_s, u"edtInvestReadyDone1=100"_s}
            << u"invest"_s << QString::fromLatin1(stored);
    }
    // With nothing selected the record must become empty. Keeping the template's value would pass
    // off "tpl-applyTime" as a year.
    QTest::newRow("no year selected") << QStringList{u"cbApplyTime=-1"_s} << u"applyTime"_s << QString();
    QTest::newRow("industry code") << QStringList{u"cbIndustry=3"_s} << u"industry"_s << u"03"_s;
    QTest::newRow("hidden industry text kept")
        << QStringList{u"cbIndustry=3"_s} << u"Otherindustry"_s << u"其他行业"_s;
    // With item 2 the record takes the item's own text, although edtProjectState1 still holds the
    // text from fillAll. Index 5, used by fillAll, is the case where the typed text is stored.
    QTest::newRow("stage item") << QStringList{u"cbProjectState1=2"_s} << u"projectState"_s
                                << u"设备安装阶段"_s;
    QTest::newRow("first city and county")
        << QStringList{u"cbItemAreaCity=0"_s, u"cbItemCounty=0"_s} << u"itemAreaCity"_s << u"0101"_s;
    // fillAll puts 2020-01-02 into both the picker and the edit beside it. Changing the picker
    // alone must be enough to change the record.
    QTest::newRow("start date from the picker")
        << QStringList{u"dtpItemBegainTime=2008-12-05"_s} << u"itemBegainTime"_s << u"2008-12-05"_s;
    // The characters that XML reserves have to come back unchanged after being written to the file
    // and read again.
    QTest::newRow("value with markup")
        << QStringList{u"edtCheckDept=<a & b>"_s} << u"checkDept"_s << u"<a & b>"_s;
}

void TestSave::save_recordValue()
{
    QFETCH(QStringList, changes);
    QFETCH(QString, record);
    QFETCH(QString, value);

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    // Applied after fillAll, so a row lists just the fields that differ from the complete
    // declaration.
    apply(f.w(), changes);
    const QString path = save(f);
    TOperateXML saved;
    QVERIFY2(saved.LoadFromFile(path), qPrintable(f.dialogs.messages().join(u'\n') + saved.LastError()));
    QCOMPARE(saved.GetValue(record), value);
}

void TestSave::save_twiceAtDifferentSeconds_twoFoldersTwoLines_data()
{
    QTest::addColumn<qint64>("later"); // seconds between the two saves
    QTest::newRow("the next second") << qint64(1);
    // The time of day is the same in both saves, so the folders differ only if the date is part of
    // the folder's name.
    QTest::newRow("the same time of day, a day later") << qint64(24 * 60 * 60);
}

void TestSave::save_twiceAtDifferentSeconds_twoFoldersTwoLines()
{
    QFETCH(qint64, later);
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    const QString first = save(f);
    // The first path was worked out before this line, so it keeps the old time. The second save
    // then sees the moved clock, both in the program and in the path that save() returns.
    g_now = g_now.addSecs(later);
    const QString second = save(f);

    QVERIFY(first != second);
    QVERIFY(QFileInfo(first).dir() != QFileInfo(second).dir());
    QVERIFY(QFileInfo::exists(first));
    QVERIFY(QFileInfo::exists(second));
    QCOMPARE(readAll(listPath(f)), first.toUtf8() + "\r\n" + second.toUtf8() + "\r\n");
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

// Two saves of one project in one second never share a folder: the second takes the next free
// name, and both are listed.
void TestSave::save_twiceAtTheSameSecond_secondFolderOfItsOwn()
{
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    const QString first = save(f);
    // Makes the two declarations differ. Reading 025-2 back from the first file below proves that
    // the second save did not overwrite it.
    f->edtPrincipalFax->setText(u"changed"_s);
    save(f);
    // Only the folder gets the "_2"; the file in it has its usual name. The return value of the
    // save above is ignored, because it is the path of the first save again.
    const QString second = m_target->path() + u'/' + ProjectName + u'_' + TimeText + u"_2/"_s + ProjectName +
                           DateText + u".xml"_s;

    QCOMPARE(f.dialogs.messages().last(), u"保存成功，请检查文件 ：\n\r  "_s + second);
    TOperateXML saved;
    QVERIFY(saved.LoadFromFile(first));
    QCOMPARE(saved.GetValue(u"principalFax"_s), u"025-2"_s);
    QVERIFY(saved.LoadFromFile(second));
    QCOMPARE(saved.GetValue(u"principalFax"_s), u"changed"_s);
    QCOMPARE(readAll(listPath(f)), first.toUtf8() + "\r\n" + second.toUtf8() + "\r\n");
}

// A project name longer than the file system takes in one name: the folder and the file take as
// much of it as fits on a character boundary (the time, the date and ".xml" kept), the record keeps
// it whole, the message and the list name the real path, and the window loads it back.
void TestSave::save_longProjectName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("folderStem"); // the part of the name in the folder's name
    QTest::addColumn<QString>("fileStem");   // the part of the name in the file's name

    // Each of these characters takes 3 bytes in UTF-8, hence 234 / 3 = 78 and 243 / 3 = 81. The 16
    // bytes are the underscore with date and time, and the 12 are the date with ".xml". The 5
    // bytes are room that the folder's name has to leave free, which the test checks again on the
    // real path.
    const QString hundred = QString(100, QChar(u'湖'));
    // 255 bytes: the folder keeps 255 - 5 - 16 = 234 bytes (78 characters), the file 255 - 12 = 243 (81).
    QTest::newRow("100 Chinese characters") << hundred << hundred.left(78) << hundred.left(81);
    // 200 bytes are below both limits, so left() returns the whole name and nothing is cut. The
    // limit counts bytes: 100 Chinese characters are too long where 200 letters fit.
    const QString ascii = QString(200, QChar(u'a'));
    QTest::newRow("200 letters") << ascii << ascii.left(234) << ascii.left(243);
    // A character outside the basic plane (4 bytes, two UTF-16 units) across the cut goes whole.
    const QString wide = QString(77, QChar(u'湖')) + u"𠀀𠀀"_s + QString(20, QChar(u'湖'));
    // The 77 characters take 231 bytes. A four-byte character would bring the folder's part to
    // 235, over 234, so it is left out whole. The file has room for both: 231 + 4 + 4 + 3 = 242 of
    // 243. left() counts UTF-16 units, so each wide character counts as 2 in its argument.
    QTest::newRow("a four-byte character at the cut") << wide << wide.left(77) << wide.left(77 + 2 + 2 + 1);
    // A letter with its combining mark (1 + 2 bytes) stays with it.
    const QString marks = QString(233, QChar(u'a')) + u"e\u0301"_s + QString(10, QChar(u'a'));
    // The letter e alone would fit the folder as byte 234, but its mark needs two more, so both
    // are dropped and 233 letters stay. In the file, 233 + 3 = 236 bytes leave room for 7 more
    // letters.
    QTest::newRow("a combining mark at the cut") << marks << marks.left(233) << marks.left(233 + 2 + 7);
    QTest::newRow("a name that fits") << ProjectName << ProjectName << ProjectName;
}

void TestSave::save_longProjectName()
{
    QFETCH(QString, name);
    QFETCH(QString, folderStem);
    QFETCH(QString, fileStem);
    WindowFixture f; // the project's own template: a declaration that loads back
    fillAll(f.w());
    f->edtItemName->setText(name);
    // Shows that the edit field itself did not shorten the name; a cut found later then comes from
    // the save.
    QCOMPARE(f->edtItemName->text(), name);
    f.dialogs.clear();
    f.dialogs.answerSave(m_target->filePath(u"chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();

    const QString path = m_target->path() + u'/' + folderStem + u'_' + TimeText + u'/' + fileStem + DateText + u".xml"_s;
    QCOMPARE(f.dialogs.messages(), QStringList{u"保存成功，请检查文件 ：\n\r  "_s + path});
    QVERIFY(QFile::encodeName(QFileInfo(path).fileName()).size() <= 255);
    // Sizes are taken from encodeName because the limit applies to the bytes of the encoded name,
    // not to its characters. The folder must stay 5 bytes below the limit, as the row data
    // assumes.
    QVERIFY(QFile::encodeName(QFileInfo(path).dir().dirName()).size() + 5 <= 255);
    QCOMPARE(f.dialogs.requests().first().proposedName.size(),
             QString(Storage::FitName(name, u'_' + TimeText + u".xml"_s, 255)).size());
    QVERIFY(QFile::encodeName(f.dialogs.requests().first().proposedName).size() <= 255);
    QCOMPARE(readAll(listPath(f)), path.toUtf8() + "\r\n");
    TOperateXML saved;
    QVERIFY2(saved.LoadFromFile(path), qPrintable(saved.LastError()));
    QCOMPARE(saved.GetValue(u"itemName"_s), name);

    // Back through the window's load, from the list.
    f->edtItemName->clear();
    f.dialogs.clear();
    // Runs while the chooser is open: it selects the first line of the list, which is the
    // declaration just saved, and confirms. The cast relies on the file chooser being the first
    // modal dialog that LoadDeclaration opens. The name field was emptied before, so a matching
    // text below can come only from the loaded file.
    f.dialogs.answerModal([](QDialog& dialog) {
        auto& chooser = static_cast<TfrmListFile&>(dialog);
        chooser.SelectItem(0);
        chooser.btnOK->click();
        return dialog.result();
    });
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    const bool loaded = f->LoadDeclaration();
    QVERIFY2(loaded, qPrintable(f.dialogs.messages().join(u'|')));
    QCOMPARE(f->edtItemName->text(), name);
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestSave::attachments_copiedAndNamed()
{
    QTemporaryDir sources;
    // The odd 17 bytes keep the size off any round block size, so the last block of a copy is a
    // partial one. The pattern repeats every 251 bytes, which divides no power of two, so blocks
    // that are lost, doubled or swapped change the content.
    QByteArray binary(3 * 1024 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < binary.size(); ++i)
        binary[i] = char((i * 7919) % 251);
    writeAll(sources.filePath(u"甲.txt"_s), "alpha");
    writeAll(sources.filePath(u"b.bin"_s), binary);
    writeAll(sources.filePath(u"c.txt"_s), "gamma");

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(sources.filePath(u"甲.txt"_s));
    f->btnLlClick(f->btnLl);
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"b.bin"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl1"_s));
    QVERIFY(f->AddAttachmentRow(QString()));      // row 2 left empty
    QVERIFY(f->AddAttachmentRow(u"typed.doc"_s)); // row 3 named by hand, no file chosen
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"c.txt"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl4"_s));
    f.dialogs.clear();

    const QString path = save(f);

    QCOMPARE(f.dialogs.messages(), QStringList{u"保存成功，请检查文件 ：\n\r  "_s + path});
    TOperateXML saved;
    QVERIFY(saved.LoadFromFile(path));
    // The empty row 2 leaves no gap in the value, and the name typed by hand stays in it although
    // there is no file to copy. That missing copy causes no warning: the message above is the
    // plain success text, and the folder listing below has no typed.doc.
    QCOMPARE(saved.GetValue(u"attach"_s), u"甲.txt;b.bin;typed.doc;c.txt"_s);
    const QDir folder = QFileInfo(path).dir();
    QStringList present = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    present.sort();
    QStringList wanted{u"甲.txt"_s, u"b.bin"_s, u"c.txt"_s, QFileInfo(path).fileName()};
    wanted.sort();
    QCOMPARE(present, wanted);
    QCOMPARE(readAll(folder.filePath(u"甲.txt"_s)), QByteArray("alpha"));
    QVERIFY(readAll(folder.filePath(u"b.bin"_s)) == binary);
    QCOMPARE(readAll(folder.filePath(u"c.txt"_s)), QByteArray("gamma"));
}

// Row 0 without text stays element 0 of the value, so that a load puts every name back into
// its row; the file chosen earlier for it is not copied, as no name refers to it.
void TestSave::attachments_emptyRow0KeepsItsPlace()
{
    QTemporaryDir sources;
    writeAll(sources.filePath(u"a.txt"_s), "a");
    writeAll(sources.filePath(u"b.txt"_s), "b");

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(sources.filePath(u"a.txt"_s));
    f->btnLlClick(f->btnLl);
    // Clears the name after the file was chosen, so the row still has a source from before but no
    // text. The save has to go by the text.
    f->edtAttach->clear();
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"b.txt"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl1"_s));

    const QString path = save(f);
    TOperateXML saved;
    QVERIFY(saved.LoadFromFile(path));
    // The leading separator is the empty element 0. An empty row further down is left out instead,
    // as attachments_copiedAndNamed shows with its row 2.
    QCOMPARE(saved.GetValue(u"attach"_s), u";b.txt"_s);
    const QDir folder = QFileInfo(path).dir();
    QVERIFY(folder.exists(u"b.txt"_s));
    QVERIFY(!folder.exists(u"a.txt"_s));
}

void TestSave::attachments_missingSource_warnsAndSaves()
{
    QTemporaryDir sources;
    writeAll(sources.filePath(u"kept.txt"_s), "k");
    const QString gone = sources.filePath(u"丢失.doc"_s);

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(gone);
    f->btnLlClick(f->btnLl);
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"kept.txt"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl1"_s));
    f.dialogs.clear();

    const QString path = save(f);

    // The save dialog and one message: the warning takes the place of the success message and does
    // not come in addition to it.
    QCOMPARE(f.dialogs.requests().size(), 2);
    const DialogRequest& message = f.dialogs.requests().last();
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY2(message.text.contains(gone), qPrintable(message.text));
    QVERIFY(message.text.contains(path));
    QVERIFY(!message.text.contains(u"kept.txt"_s));
    QVERIFY(QFileInfo::exists(path));
    TOperateXML saved;
    QVERIFY(saved.LoadFromFile(path));
    // The missing file keeps its name in the value although no copy exists, so the entry made in
    // the window is not lost. The list of saved files gets its line as well.
    QCOMPARE(saved.GetValue(u"attach"_s), u"丢失.doc;kept.txt"_s);
    QCOMPARE(QFileInfo(path).dir().entryList(QDir::Files | QDir::Hidden).size(), 2); // declaration, kept.txt
    QCOMPARE(readAll(listPath(f)), path.toUtf8() + "\r\n");
}

// A copy that fails names its file and the system's reason, also when the copy was cut short.
void TestSave::attachments_copyFailureGivesReason_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("reason");
    // The reasons are the beginnings of the system's own error texts, so the comparison is with
    // contained text and not with the full message.
    QTest::newRow("missing source") << u"missing"_s << u"No such file"_s;
    QTest::newRow("file size limit") << u"size limit"_s << u"File too large"_s;
}

void TestSave::attachments_copyFailureGivesReason()
{
    QFETCH(QString, fault);
    QFETCH(QString, reason);

    QTemporaryDir sources;
    const QString source = sources.filePath(u"图纸.bin"_s);
    if (fault != u"missing"_s)
        writeAll(source, QByteArray(1024 * 1024, 'a'));

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(source);
    f->btnLlClick(f->btnLl);
    f.dialogs.clear();

    QString path;
    {
        // The declaration fits below the limit, the copy does not.
        std::optional<FileSizeLimit> limit;
        // The limit is held in an optional because one row needs none, and the block ends it right
        // after the save so that the checks run without it. The source has 1 MiB and the limit is
        // 256 KiB, so the copy breaks off after part of it was written.
        if (fault == u"size limit"_s) {
            if (!FileSizeLimit::Available())
                QSKIP(QUORVEL_FILE_SIZE_LIMIT_SKIP);
            limit.emplace(256 * 1024);
        }
        path = save(f);
    }

    QCOMPARE(f.dialogs.requests().size(), 2);
    const DialogRequest& message = f.dialogs.requests().last();
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY2(message.text.contains(path), qPrintable(message.text));
    QVERIFY2(message.text.contains(source + u"（"_s + reason), qPrintable(message.text));
    // Holds for both rows: with a missing source nothing was made, and with the size limit the
    // part already written has to be removed.
    QVERIFY(!QFileInfo::exists(QFileInfo(path).dir().filePath(u"图纸.bin"_s)));
}

// Attachment rows as "folder:name" (folder 1, 2 or 3 of the sources; row 0 first). Each copy in
// the declaration folder must hold its own file, and the value must name the copies so that a
// load finds each row's file again.
void TestSave::attachments_eachCopyKeepsItsFile_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("copies"); // "name=folder:name of the source"

    // The number goes before the extension, or at the end when there is none. Names that differ in
    // case alone count as equal, so that copies do not collide on a file system that ignores case.
    QTest::newRow("one name from two folders")
        << QStringList{u"1:a.txt"_s, u"2:a.txt"_s} << u"a.txt;a(2).txt"_s
        << QStringList{u"a.txt=1:a.txt"_s, u"a(2).txt=2:a.txt"_s};
    QTest::newRow("names differing in case")
        << QStringList{u"1:报告.DOC"_s, u"2:报告.doc"_s} << u"报告.DOC;报告(2).doc"_s
        << QStringList{u"报告.DOC=1:报告.DOC"_s, u"报告(2).doc=2:报告.doc"_s};
    QTest::newRow("three of one name without extension")
        << QStringList{u"1:readme"_s, u"2:readme"_s, u"3:readme"_s} << u"readme;readme(2);readme(3)"_s
        << QStringList{u"readme=1:readme"_s, u"readme(2)=2:readme"_s, u"readme(3)=3:readme"_s};
    // Row 1 is renamed to a(2).txt first. Row 2 really has that name, finds it taken and becomes
    // a(2)(2).txt, so a new name has to be checked against names already given out and not just
    // against the original ones.
    QTest::newRow("a file named like a renamed copy")
        << QStringList{u"1:a.txt"_s, u"2:a.txt"_s, u"3:a(2).txt"_s} << u"a.txt;a(2).txt;a(2)(2).txt"_s
        << QStringList{u"a.txt=1:a.txt"_s, u"a(2).txt=2:a.txt"_s, u"a(2)(2).txt=3:a(2).txt"_s};
    // The same source twice needs one copy, and both rows name it. Numbering applies when the
    // names are equal but the files are not.
    QTest::newRow("one file in two rows")
        << QStringList{u"1:a.txt"_s, u"1:a.txt"_s} << u"a.txt;a.txt"_s << QStringList{u"a.txt=1:a.txt"_s};
    // The declaration's own name counts as taken from the start, otherwise the copy and the
    // declaration would overwrite each other.
    QTest::newRow("row 0 named like the declaration")
        << QStringList{u"1:"_s + ProjectName + DateText + u".xml"_s} << ProjectName + DateText + u"(2).xml"_s
        << QStringList{ProjectName + DateText + u"(2).xml=1:"_s + ProjectName + DateText + u".xml"_s};
    // The attach value uses the semicolon to part names, so one inside a name would be read back
    // as two attachments. The copy is renamed with an underscore and the value follows the copy.
    QTest::newRow("separator in a name") << QStringList{u"1:c.txt"_s, u"1:a;b.txt"_s} << u"c.txt;a_b.txt"_s
                                         << QStringList{u"c.txt=1:c.txt"_s, u"a_b.txt=1:a;b.txt"_s};
    QTest::newRow("separator in row 0's name")
        << QStringList{u"1:a;b.txt"_s} << u"a_b.txt"_s << QStringList{u"a_b.txt=1:a;b.txt"_s};
    QTest::newRow("blanks around a name") << QStringList{u"1: a.txt "_s, u"2:b.txt "_s} << u"a.txt;b.txt"_s
                                          << QStringList{u"a.txt=1: a.txt "_s, u"b.txt=2:b.txt "_s};
}

void TestSave::attachments_eachCopyKeepsItsFile()
{
    QFETCH(QStringList, rows);
    QFETCH(QString, value);
    QFETCH(QStringList, copies);

    QTemporaryDir sources;
    for (const char* folder : {"1", "2", "3"})
        QVERIFY(QDir(sources.path()).mkdir(QString::fromLatin1(folder)));
    // "2:a.txt" becomes 2/a.txt below the sources. Everything after the first colon is the file
    // name, including blanks at its ends.
    const auto sourcePath = [&sources](const QString& row) {
        return sources.filePath(row.section(u':', 0, 0) + u'/' + row.section(u':', 1));
    };

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    for (qsizetype row = 0; row < rows.size(); ++row) {
        const QString source = sourcePath(rows.at(row));
        // Each source contains its own row text, such as "2:a.txt". A copy therefore tells which
        // file it was made from, and the part after "=" in a copies entry serves as its expected
        // content.
        writeAll(source, rows.at(row).toUtf8());
        if (row > 0)
            QVERIFY(f->AddAttachmentRow(QString()));
        f.dialogs.answerOpen(source);
        f->btnLlClick(row == 0 ? f->btnLl
                               : f->panTop->findChild<QPushButton*>(u"btnLl"_s + QString::number(row)));
    }
    f.dialogs.clear();

    const QString path = save(f);

    QCOMPARE(f.dialogs.messages(), QStringList{u"保存成功，请检查文件 ：\n\r  "_s + path});
    TOperateXML saved;
    QVERIFY2(saved.LoadFromFile(path), qPrintable(saved.LastError()));
    QCOMPARE(saved.GetValue(u"attach"_s), value);
    const QDir folder = QFileInfo(path).dir();
    QStringList wanted{QFileInfo(path).fileName()};
    for (const QString& copy : copies) {
        const QString name = copy.section(u'=', 0, 0);
        wanted << name;
        QCOMPARE(readAll(folder.filePath(name)), copy.section(u'=', 1).toUtf8());
    }
    QStringList present = folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    present.sort();
    wanted.sort();
    // The exact listing also rules out surplus files, such as a second copy of a file chosen in
    // two rows.
    QCOMPARE(present, wanted);
}

void TestSave::cancelledDialog_writesNothing()
{
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.clear();
    f.dialogs.answerSave(std::nullopt);
    f->tbnSaveClick();

    // One request means that cancelling is not followed by a message. Neither the folder nor the
    // list may be touched before the dialog has been answered.
    QCOMPARE(f.dialogs.requests().size(), 1);
    QCOMPARE(f.dialogs.requests().first().kind, DialogRequest::Kind::SaveFile);
    QVERIFY(QDir(m_target->path()).isEmpty());
    QVERIFY(!QFileInfo::exists(listPath(f)));
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestSave::folderCannotBeMade_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("below a regular file") << u"file"_s;
    QTest::newRow("read-only directory") << u"read-only"_s;
}

void TestSave::folderCannotBeMade()
{
    QFETCH(QString, how);
    QString directory = m_target->filePath(u"place"_s);
    if (how == u"file"_s) {
        // A regular file stands where the chosen directory should be, so no folder can be made
        // below it, whatever the permissions.
        writeAll(directory, "not a directory");
    } else {
        if (!TestSystem::PermissionBitsBind())
            QSKIP("folder permissions do not bind the superuser, nor any user on Windows");
        QVERIFY(QDir().mkdir(directory));
        QVERIFY(QFile::setPermissions(directory, QFile::ReadOwner | QFile::ExeOwner));
    }

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.clear();
    f.dialogs.answerSave(directory + u"/chosen.xml"_s);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();
    // Given back before the checks, because a failing check leaves the function at once and the
    // temporary folder could then not be cleared away.
    QFile::setPermissions(directory, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QCOMPARE(f.dialogs.requests().size(), 2);
    const DialogRequest& message = f.dialogs.requests().last();
    QCOMPARE(message.kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY(!message.text.isEmpty());
    // The store's reason first, then why the folder could not be made.
    QVERIFY2(message.text.startsWith(f->Store->LastError() + u'\n'), qPrintable(message.text));
    QVERIFY2(message.text.contains(u"无法创建文件夹 "_s + directory), qPrintable(message.text));
    QVERIFY(!QFileInfo::exists(listPath(f)));
}

void TestSave::unusableProjectName_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("slash") << u"治理/一期"_s;
    QTest::newRow("backslash") << u"治理\\一期"_s;
    QTest::newRow("dot") << u"."_s;
    // The blanks are trimmed before the name is judged, so this is the parent folder and has to be
    // refused like the single dot above.
    QTest::newRow("dot dot, with blanks") << u" .. "_s;
    QTest::newRow("NUL") << (u"治理"_s + QChar(0) + u"一期"_s);
    // A line break would split the declaration's line in the list of saved files.
    QTest::newRow("line feed") << u"治理\n一期"_s;
    QTest::newRow("carriage return") << u"治理\r一期"_s;
    QTest::newRow("tab") << u"治理\t一期"_s;
    QTest::newRow("unit separator") << (u"治理"_s + QChar(0x1F) + u"一期"_s);
    QTest::newRow("DEL") << (u"治理"_s + QChar(0x7F) + u"一期"_s);
}

void TestSave::unusableProjectName()
{
    QFETCH(QString, name);

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f->edtItemName->setText(name);
    f.dialogs.clear();
    f.dialogs.answerSave(m_target->filePath(u"chosen.xml"_s));
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();

    // The one request is the message, so the name is checked before the save dialog opens, and the
    // queued answer to that dialog stays unused.
    QCOMPARE(f.dialogs.requests().size(), 1);
    const DialogRequest& message = f.dialogs.requests().first();
    QCOMPARE(message.kind, DialogRequest::Kind::MessageBox);
    QVERIFY2(message.text.startsWith(u"项目名称不能用作文件夹名称"_s), qPrintable(message.text));
    QVERIFY(message.text.endsWith(name.trimmed()));
    // Waits for the focus for a while instead of comparing once, since a change of focus may need
    // the event loop to run.
    QTRY_COMPARE(QApplication::focusWidget(), f->edtItemName);
    QVERIFY(QDir(m_target->path()).isEmpty());
    QVERIFY(!QFileInfo::exists(listPath(f)));
}

void TestSave::failedCheck_asksNothing()
{
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f->edtArtMan->clear();
    f.dialogs.clear();
    // No answer for a save dialog is queued here. The field checks have to stop the save first,
    // with a single message as its only request.
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    f->tbnSaveClick();

    QCOMPARE(f.dialogs.messages(), QStringList{u"法人不能为空！"_s});
    QCOMPARE(f.dialogs.requests().size(), 1);
    QVERIFY(!QFileInfo::exists(listPath(f)));
}

void TestSave::savedListUnreadable_warns()
{
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    QVERIFY(QDir().mkdir(listPath(f))); // a folder where the list should be
    f.dialogs.clear();
    const QString path = save(f);

    QCOMPARE(f.dialogs.requests().size(), 2);
    const DialogRequest& message = f.dialogs.requests().last();
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY2(message.text.contains(u"SavePath.txt"_s), qPrintable(message.text));
    QVERIFY(QFileInfo::exists(path)); // the declaration itself was written before
}

// The executable's folder takes no new files, but the list in it may be written: the list is
// updated all the same.
void TestSave::savedListInClosedFolder_isUpdated()
{
    if (!TestSystem::PermissionBitsBind())
        QSKIP("folder permissions do not bind the superuser, nor any user on Windows");
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    // The list has to exist before the folder is closed. With no new file possible beside it,
    // replacing it through a temporary file in that folder cannot work, so the list itself must be
    // written.
    writeAll(listPath(f), "/a.xml\r\n");
    QVERIFY(QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::ExeOwner));

    const QString path = save(f);
    QFile::setPermissions(f.folder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    QVERIFY2(f.dialogs.requests().last().icon == MsgIcon::Information,
             qPrintable(f.dialogs.messages().join(u'|')));
    QCOMPARE(readAll(listPath(f)), "/a.xml\r\n" + path.toUtf8() + "\r\n");
}

// Writing the list fails after part of it was written: the earlier list stays whole and the
// save says why instead of reporting success. The limit is above the declaration's size.
void TestSave::savedListCannotBeWritten_keepsTheList_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("limit");
    // A line has 56 bytes plus its digits: 220 lines come to 12870 bytes, above the limit of
    // 10240, and 6000 lines to 358890, above 262144. The write of the list thus passes the limit
    // in both rows while the declaration stays below it. Recheck these sums when the line text
    // changes.
    QTest::newRow("list smaller than a write buffer") << 220 << 10 * 1024;
    QTest::newRow("large list") << 6000 << 256 * 1024;
}

void TestSave::savedListCannotBeWritten_keepsTheList()
{
    QFETCH(int, lines);
    QFETCH(int, limit);
    if (!FileSizeLimit::Available())
        QSKIP(QUORVEL_FILE_SIZE_LIMIT_SKIP);

    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    QByteArray before;
    for (int i = 0; i < lines; ++i)
        before += "/earlier/declaration-" + QByteArray::number(i) + "/a-long-name-of-a-declaration.xml\r\n";
    writeAll(listPath(f), before);
    QVERIFY(before.size() > limit);
    f.dialogs.clear();
    QString path;
    {
        const FileSizeLimit limited(limit);
        path = save(f);
    }

    QVERIFY2(QFileInfo::exists(path), qPrintable(f.dialogs.messages().join(u'|')));
    QVERIFY(QFileInfo(path).size() < limit);
    QCOMPARE(f.dialogs.requests().size(), 2);
    const DialogRequest& message = f.dialogs.requests().last();
    QCOMPARE(message.icon, MsgIcon::Warning);
    QVERIFY2(message.text.contains(listPath(f)) && message.text.contains(u"File too large"_s),
             qPrintable(message.text));
    QVERIFY(readAll(listPath(f)) == before);
    // The pattern also finds names that merely begin like the list, so a half-written temporary
    // file left beside it makes the test fail.
    QCOMPARE(QDir(f.folder()).entryList({u"SavePath*"_s}, QDir::Files | QDir::Hidden),
             QStringList{u"SavePath.txt"_s});
}

// A save whose copies take long shows its progress through the seam: which file, n of N, the
// bytes done of the total; it closes by itself, and the save ends as usual. "取消" in the middle
// of a file ends the save promptly with nothing of it left: no folder, no list line, the store
// and the window as they were, and a message that says so.
void TestSave::slowCopies_progressAndCancel_data()
{
    QTest::addColumn<int>("cancelAtStep"); // 0: runs to its end
    QTest::addColumn<int>("cancelledIn");  // the file the cancel comes in, from 1
    QTest::newRow("runs to its end") << 0 << 0;
    // The progress answers from about half a second on, one step per 50 ms, and at the test's pace
    // each file takes 0.75 s. Step 2 comes at about 0.6 s, in the first file, and step 14 at about
    // 1.2 s, in the second. Changing the file size or the pace moves these points.
    QTest::newRow("cancelled in the middle of the first file") << 2 << 1;
    QTest::newRow("cancelled in the middle of the second file") << 14 << 2;
}

void TestSave::slowCopies_progressAndCancel()
{
    QFETCH(int, cancelAtStep);
    QFETCH(int, cancelledIn);

    QTemporaryDir sources;
    const QByteArray content(3 * 1024 * 1024, 'd');
    writeAll(sources.filePath(u"图纸.dwg"_s), content);
    writeAll(sources.filePath(u"扫描.pdf"_s), content);
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(sources.filePath(u"图纸.dwg"_s));
    f->btnLlClick(f->btnLl);
    QVERIFY(f->AddAttachmentRow(QString()));
    f.dialogs.answerOpen(sources.filePath(u"扫描.pdf"_s));
    f->btnLlClick(f->panTop->findChild<QPushButton*>(u"btnLl1"_s));
    writeAll(listPath(f), "/earlier.xml\r\n");
    f.dialogs.clear();

    // Snapshots of the store and of the edit fields, taken before and after. A cancelled save must
    // leave both equal, although it fills the store before it copies.
    const auto recordValues = [&f] {
        QStringList values;
        for (int i = 0; i < f->Store->Records().Count(); ++i)
            values << f->Store->Records().Items(i).Name + u'=' + f->Store->Records().Items(i).Value;
        return values;
    };
    const auto controlTexts = [&f] {
        QStringList texts;
        for (const QLineEdit* edit : f->findChildren<QLineEdit*>())
            texts << edit->objectName() + u'=' + edit->text();
        return texts;
    };
    const QStringList storeBefore = recordValues();
    const QStringList controlsBefore = controlTexts();
    const QByteArray listBefore = readAll(listPath(f));

    // Input while the save runs changes nothing: a key into the project name, the clear button.
    QTimer::singleShot(200, f.operator->(), [&f] {
        QTest::keyClicks(f->edtItemName, u"x"_s);
        QTest::mouseClick(f->btnCut, Qt::LeftButton);
    });
    Storage::SetCopyPaceForTesting(4 * 1024 * 1024); // 1.5 s for both files
    if (cancelAtStep > 0)
        f.dialogs.answerProgress(cancelAtStep);
    QElapsedTimer timer;
    timer.start();
    const QString path = save(f);
    const qint64 took = timer.elapsed();
    // Set back before the first check, since a failing check returns at once and the slow pace
    // would then stretch every later test.
    Storage::SetCopyPaceForTesting(0);

    QCOMPARE(f.dialogs.progressWindows().size(), 1);
    const Platform::ProgressRecord progress = f.dialogs.progressWindows().first();
    QVERIFY(progress.closed);
    QVERIFY2(progress.labels.first().startsWith(u"正在复制附件：图纸.dwg（1/2）"_s), qPrintable(progress.labels.first()));
    QVERIFY(!progress.steps.isEmpty());
    // The bytes done may stand still but not go back, also across the change from the first file
    // to the second, because they count towards one total of both files.
    for (qsizetype i = 1; i < progress.steps.size(); ++i)
        QVERIFY(progress.steps.at(i).first >= progress.steps.at(i - 1).first);
    QCOMPARE(progress.steps.last().second, 2 * content.size());
    QVERIFY(f.dialogs.unexpected().isEmpty());
    QCOMPARE(f->edtItemName->text(), u" "_s + ProjectName + u" "_s);

    if (cancelAtStep == 0) {
        QVERIFY(std::any_of(progress.labels.cbegin(), progress.labels.cend(), [](const QString& label) {
            return label.startsWith(u"正在复制附件：扫描.pdf（2/2）"_s);
        }));
        QCOMPARE(f.dialogs.messages(), QStringList{u"保存成功，请检查文件 ：\n\r  "_s + path});
        QVERIFY(readAll(QFileInfo(path).dir().filePath(u"图纸.dwg"_s)) == content);
        QVERIFY(readAll(QFileInfo(path).dir().filePath(u"扫描.pdf"_s)) == content);
        QCOMPARE(readAll(listPath(f)), listBefore + path.toUtf8() + "\r\n");
        return;
    }
    QVERIFY2(progress.labels.last().contains(cancelledIn == 1 ? u"（1/2）"_s : u"（2/2）"_s),
             qPrintable(progress.labels.last()));
    // Prompt: the cancel came after about half a second and a step per 50 ms.
    QVERIFY2(took < 500 + cancelAtStep * 50 + 400, qPrintable(QString::number(took)));
    QCOMPARE(f.dialogs.messages(), QStringList{u"已取消保存，未写入任何文件。"_s});
    QCOMPARE(f.dialogs.requests().last().icon, MsgIcon::Information);
    QCOMPARE(QDir(m_target->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{});
    QCOMPARE(readAll(listPath(f)), listBefore);
    QCOMPARE(recordValues(), storeBefore);
    QCOMPARE(controlTexts(), controlsBefore);
}

// A list of saved files that the user made a link to a list kept elsewhere gets its line there;
// a link that points nowhere is one warning after the saved declaration.
void TestSave::savedListIsALink_data()
{
    QTest::addColumn<QByteArray>("before"); // "-": the link points nowhere
    QTest::newRow("a list elsewhere, CR LF ends") << QByteArray("/earlier.xml\r\n");
    QTest::newRow("a list elsewhere, LF ends") << QByteArray("/earlier.xml\n");
    QTest::newRow("pointing nowhere") << QByteArray("-");
}

void TestSave::savedListIsALink()
{
    QFETCH(QByteArray, before);
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath(u"SavePath.txt"_s);
    // For "-" the target is not created, so the link made below exists but leads nowhere. The list
    // must not exist before that either, because QFile::link does not replace a file.
    if (before != "-")
        writeAll(real, before);
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    QVERIFY(QFile::link(real, listPath(f)));
    f.dialogs.clear();
    const QString path = save(f);

    QVERIFY(QFileInfo::exists(path));
    // The save must write through the link. Replacing it by a regular file would add the line in a
    // place the user's real list does not see.
    QVERIFY(QFileInfo(listPath(f)).isSymLink());
    QCOMPARE(f.dialogs.messages().size(), 1);
    const QString message = f.dialogs.messages().first();
    if (before == "-") {
        QVERIFY2(message.startsWith(u"申报文件已保存：\n\r  "_s + path) && message.contains(u"已保存文件列表未能更新"_s) &&
                     message.contains(listPath(f)) && message.contains(real),
                 qPrintable(message));
        // A link to a missing file must not bring that file into being. The declaration itself is
        // saved all the same, as checked above.
        QVERIFY(!QFileInfo::exists(real));
        return;
    }
    QCOMPARE(message, u"保存成功，请检查文件 ：\n\r  "_s + path);
    // The new line takes the ending already used in the list, so a list with LF ends does not
    // become mixed.
    const QByteArray end = before.endsWith("\r\n") ? "\r\n" : "\n";
    QCOMPARE(readAll(real), before + path.toUtf8() + end);
}

// A disk that takes long to take the last of the copies: the progress says the save is waiting
// for the disk, and the save reports success only after it.
void TestSave::slowDisk_progressShowsTheSync()
{
    QTemporaryDir sources;
    const QByteArray content(1024 * 1024, 's');
    writeAll(sources.filePath(u"扫描.pdf"_s), content);
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(sources.filePath(u"扫描.pdf"_s));
    f->btnLlClick(f->btnLl);
    f.dialogs.clear();
    // The file is small and copied at full pace, so the progress window owes its appearance to
    // this delay, which is longer than the half second or so before the progress shows.
    Storage::SetSyncDelayForTesting(1200);
    const QString path = save(f);
    Storage::SetSyncDelayForTesting(0);

    QCOMPARE(f.dialogs.progressWindows().size(), 1);
    const QStringList labels = f.dialogs.progressWindows().first().labels;
    QVERIFY2(std::any_of(labels.cbegin(), labels.cend(),
                         [](const QString& label) { return label.startsWith(u"正在写入磁盘…"_s); }),
             qPrintable(labels.join(u" | "_s)));
    QCOMPARE(f.dialogs.messages(), QStringList{u"保存成功，请检查文件 ：\n\r  "_s + path});
    QVERIFY(readAll(QFileInfo(path).dir().filePath(u"扫描.pdf"_s)) == content);
}

// When the list of saved files cannot be updated, one message says all of it: the declaration
// saved and where, the attachments not copied, and the list not updated with why.
void TestSave::savedListNotUpdated_oneMessageSaysAll()
{
    QTemporaryDir sources;
    // Never written, so its copy must fail. Together with the folder in place of the list, the
    // save meets two separate faults, and both have to be in the one message after the line with
    // the path.
    const QString gone = sources.filePath(u"丢失.doc"_s);
    WindowFixture f(WindowFixture::Template::Project, m_template);
    fillAll(f.w());
    f.dialogs.answerOpen(gone);
    f->btnLlClick(f->btnLl);
    QVERIFY(QDir().mkdir(listPath(f))); // a folder where the list should be
    f.dialogs.clear();
    const QString path = save(f);

    QCOMPARE(f.dialogs.messages().size(), 1);
    const QString message = f.dialogs.messages().first();
    QCOMPARE(f.dialogs.requests().last().icon, MsgIcon::Warning);
    QVERIFY2(message.startsWith(u"申报文件已保存：\n\r  "_s + path), qPrintable(message));
    QVERIFY2(message.contains(gone + u"（"_s), qPrintable(message));
    QVERIFY2(message.contains(u"已保存文件列表未能更新"_s) && message.contains(listPath(f)) &&
                 message.contains(u"不是普通文件"_s),
             qPrintable(message));
    QVERIFY(QFileInfo::exists(path));
}

// Written out instead of using a Qt Test macro because the windows need a Platform::Application.
// It has to exist before the first widget and outlive the test object, which the order of these
// two locals ensures.
int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    TestSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_save.moc"
