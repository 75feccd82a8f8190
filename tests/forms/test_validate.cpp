// The checks that run before a declaration is saved: their order, messages and focus, the
// investment sum and ratio, and the failures that the save command reports.
#include "testing/Filling.h"
#include "testing/WindowFixture.h"

#include "platform/EditableList.h"
#include "platform/FlatEdit.h"
#include "text_rules/Failure.h"

#include <QApplication>
#include <QLineEdit>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;
using Platform::DialogRequest;
using Platform::MsgIcon;

namespace {

// Entries that pass every check, with the fields of both pages filled in; `page` is shown.
void fillValid(TfrmMain& w, int page)
{
    // The amounts depend on each other: 100 government plus 50 self-raised make the 150 actually
    // invested, and 150 of the total 200 is the 75 entered as ratio. Changing one of them alone
    // makes the sum or the ratio check refuse the form in tests that aim at another check. The
    // suffix 1 does not mark a page: page 0 uses edtGovInvest but edtInvestReadyDone1, page 1 uses
    // edtGovInvest1 but edtInvestReadyDone.
    apply(w, {u"edtItemName=太湖治理"_s, u"edtArtMan=张三"_s, u"edtPrincipalTel=025-1234567"_s,
              u"edtInvest=200"_s, u"edtDeclareBonus=20.00"_s, u"edtItemPrincipal=李四"_s,
              u"edtItemTakeDept=环保局"_s, u"edtFactInvest=150"_s, u"edtConstructDept=建设公司"_s,
              u"cbIndustry=3"_s, u"cbDrainage=2"_s, u"meKeyTechnic=工艺"_s, u"meItemContentSize=规模"_s,
              u"cbZxType=0"_s, u"cbItemSort="_s + (page == 0 ? u"1"_s : u"3"_s),
              u"edtItemBegainTime=2020-01-01"_s, u"edtFinishTime=2021-06-30"_s,
              // point-source page
              u"edtGovInvest=100"_s, u"edtSelfPrepare=50"_s, u"cbProjectState1=2"_s, u"meOtherBenefit=效益"_s,
              u"edtProjectReadyDone1=50"_s, u"edtInvestReadyDone1=75"_s, u"edtIicenceId=3201"_s,
              u"edtPreCod=10"_s, u"edtAftCod=4"_s, u"edtCleCod=6"_s,
              // public-welfare page
              u"edtGovInvest1=100"_s, u"edtSelfPrepare1=50"_s, u"cbProjectState=1"_s,
              u"meItemBackground=背景"_s, u"edtProjectReadyDone=50"_s, u"edtInvestReadyDone=75"_s,
              u"edtPhaseFruit=成果"_s, u"HJXYEdt=环境"_s});
    // Set after the entries, so the page asked for is the one shown whatever the entries did. The
    // page shown decides which group of fields the checks read.
    w.Notebook1->setCurrentIndex(page);
}

// Accepts the focus in a child as well, since a composite control such as an editable list hands
// it to the line edit inside.
bool hasFocus(QWidget* control)
{
    // Null while no widget of the application has the focus, which counts as not focused.
    QWidget* focused = QApplication::focusWidget();
    return focused && (focused == control || control->isAncestorOf(focused));
}

// Runs ValidateInput; a Failure that leaves it is returned as its text.
QString failureOf(TfrmMain& w, bool* result = nullptr)
{
    // A refused check and a passed one both give an empty text here; they differ in `result`. When
    // a Failure is thrown, `result` keeps the value the caller gave it, so callers start it at the
    // opposite of what they expect.
    try {
        const bool passed = w.ValidateInput();
        if (result)
            *result = passed;
    } catch (const Failure& failure) {
        return failure.message();
    }
    return {};
}

// The frame is a sibling of the field, found by its object name under the same parent. The search
// stays at direct children, so a frame inside a nested container is not taken for this one. Null
// means there is no mark at present; the control must have a parent.
QWidget* markOf(QWidget* control)
{
    return control->parentWidget()->findChild<QWidget*>(u"focusHighlight"_s, Qt::FindDirectChildrenOnly);
}

// After a refused check: the field is whole in the visible part of the window, with a frame around it.
void expectShownAndMarked(WindowFixture& f, QWidget* control)
{
    // Seen whole, with a margin around it where the view is large enough for one.
    const int margin = f->dxDNScrollBox1->viewport()->height() - control->height() >= 24 ? 12 : 0;
    // A margin of 12 above and 12 below needs 24 pixels to spare: a field 290 high in a view of
    // 300 leaves 10 and is checked with margin 0. A failing QVERIFY leaves this helper but not the
    // test that called it, which runs on with the failure recorded.
    QVERIFY2(f.inView(control, margin), qPrintable(control->objectName()));
    QWidget* mark = markOf(control);
    QVERIFY(mark);
    QVERIFY(mark->isVisible());
    // Both rectangles are in the coordinates of the common parent, so they compare without
    // mapping.
    QVERIFY(mark->geometry().contains(control->geometry()));
}

} // namespace

// Qt Test pairs each slot with the `_data` slot of the same name and runs it once per row. Every
// test builds its own WindowFixture, so entries, recorded dialogs and focus do not carry over
// between rows. As Q_OBJECT stands in a .cpp file, the .moc include at the end is needed to link.
class TestValidate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startState_failsOnProjectName();
    void refusedField_markGoesAgain();
    void failingCheck_data();
    void failingCheck();
    void passes_data();
    void passes();
    void applyYear_data();
    void applyYear();
    void applyYear_refusedWhenLeft();
    void investmentSum_data();
    void investmentSum();
    void investmentRatio_data();
    void investmentRatio();
    void numberFailure_data();
    void numberFailure();
    void numberFailure_reportedBySave();
};

// Nothing is filled in, so many checks could refuse the form; the single message shows that the
// project name is looked at first and that checking stops there.
void TestValidate::startState_failsOnProjectName()
{
    WindowFixture f;
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(!f->ValidateInput());
    QCOMPARE(f.dialogs.messages(), QStringList{u"项目名称不能为空！"_s});
    // Polled, because the focus may arrive only once events have been processed.
    QTRY_VERIFY(hasFocus(f->edtItemName));
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestValidate::refusedField_markGoesAgain()
{
    WindowFixture f;
    fillValid(f.w(), 0);
    // Enough to be refused, since fillValid gives no SO2 reduction that could stand in for the COD
    // one.
    f->edtCleCod->clear();
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QVERIFY(!f->ValidateInput());
    QTRY_VERIFY(f->edtCleCod->hasFocus());
    // Looked at before the wait below, otherwise a mark that was never made would pass as one that
    // has gone.
    QVERIFY(markOf(f->edtCleCod));
    // A short mark, then the field as ever; typing on goes into the field.
    QTRY_VERIFY_WITH_TIMEOUT(!markOf(f->edtCleCod), 3000);
    // The field was cleared above, so its text must be exactly the one key typed.
    QTest::keyClicks(f->edtCleCod, u"6"_s);
    QCOMPARE(f->edtCleCod->text(), u"6"_s);
}

// Each row spoils a form that is otherwise valid, so the message can be put down to one check. The
// last column is the object name of the control that must get the focus, which is not always the
// one that was spoiled.
void TestValidate::failingCheck_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("focus");

    // The values must be streamed in the order and with the exact types of the columns; the
    // parameter types see to the conversion.
    const auto row = [](const char* name, int page, const QStringList& changes, const QString& message,
                        const QString& focus) { QTest::newRow(name) << page << changes << message << focus; };
    row("A1 name empty", 0, {u"edtItemName="_s}, u"项目名称不能为空！"_s, u"edtItemName"_s);
    row("A1 name of blanks", 0, {u"edtItemName=   "_s}, u"项目名称不能为空！"_s, u"edtItemName"_s);
    row("A2 legal person", 0, {u"edtArtMan="_s}, u"法人不能为空！"_s, u"edtArtMan"_s);
    row("A3 telephone", 0, {u"edtPrincipalTel="_s}, u"电话号码不能为空！"_s, u"edtPrincipalTel"_s);
    // Index -1 is a list with nothing chosen. It is refused at this early stage, while index 0,
    // the prompt entry, is refused later, in A12.
    row("A4 no industry", 0, {u"cbIndustry=-1"_s}, u"请选择所属行业！"_s, u"cbIndustry"_s);
    row("A5 total investment", 0, {u"edtInvest="_s}, u"总投资不能为空！"_s, u"edtInvest"_s);
    // Two faults at once, to fix the order: with the prompt entry chosen and the total blank, the
    // total is reported, so the test for index 0 comes after it.
    row("A5 before the industry prompt", 0, {u"cbIndustry=0"_s, u"edtInvest="_s}, u"总投资不能为空！"_s,
        u"edtInvest"_s);
    row("A6 funds applied for", 0, {u"edtDeclareBonus="_s}, u"申报资金不能为空！"_s, u"edtDeclareBonus"_s);
    row("A7 project leader", 0, {u"edtItemPrincipal="_s}, u"项目负责人不能为空！"_s, u"edtItemPrincipal"_s);
    row("A8 responsible unit", 0, {u"edtItemTakeDept="_s}, u"项目承担单位不能为空！"_s, u"edtItemTakeDept"_s);
    row("A9 no basin", 0, {u"cbDrainage=-1"_s}, u"请选择所属流域！"_s, u"cbDrainage"_s);
    row("A10 actual investment", 0, {u"edtFactInvest="_s}, u"实际完成投资不能为空！"_s, u"edtFactInvest"_s);
    row("A11 construction unit", 0, {u"edtConstructDept="_s}, u"施工单位不能为空！"_s, u"edtConstructDept"_s);
    // Index 0 is a chosen entry as far as the list is concerned, but it holds the prompt and does
    // not count as an industry.
    row("A12 industry prompt", 0, {u"cbIndustry=0"_s}, u"请选择对应的所属行业！"_s, u"cbIndustry"_s);
    row("A13 basin prompt", 0, {u"cbDrainage=0"_s}, u"请选择对应的所属流域！"_s, u"cbDrainage"_s);
    // Line breaks, blanks and tabs alone count as empty in a memo too.
    row("A14 key technology of line breaks", 0, {u"meKeyTechnic=\r\n \t\r\n"_s},
        u"关键技术及工艺不能为空！"_s, u"meKeyTechnic"_s);
    row("A15 content and scale", 0, {u"meItemContentSize="_s}, u"项目主要内容和规模不能为空！"_s,
        u"meItemContentSize"_s);
    row("A16 no application type", 0, {u"cbZxType=-1"_s}, u"申请的项目类别不能为空！"_s, u"cbZxType"_s);
    // For type 0 the category is read from cbItemSort. A choice in cbItemSort1 does not make up
    // for it, and the focus goes to the type list, not to the category list.
    row("A17 type 0 without category", 0, {u"cbItemSort1=0"_s, u"cbItemSort=-1"_s},
        u"申请的项目类别不能为空！"_s, u"cbZxType"_s);
    // The reverse case: cbItemSort still holds index 1 from fillValid, but type 1 takes its
    // category from cbItemSort1.
    row("A17 type 1 without category", 0, {u"cbZxType=1"_s}, u"申请的项目类别不能为空！"_s, u"cbZxType"_s);
    row("A18 start date", 0, {u"edtItemBegainTime="_s}, u"请选择项目开工时间！"_s, u"edtItemBegainTime"_s);
    row("A19 completion date", 0, {u"edtFinishTime="_s}, u"竣工或预计竣工时间！"_s, u"edtFinishTime"_s);

    row("D2 no stage", 0, {u"cbProjectState1=-1"_s}, u"请选择工程所属阶段！"_s, u"cbProjectState1"_s);
    // Index 5 is the stage that has to be described in words, so the focus goes to the text field
    // beside the list and not to the list itself.
    row("D3 other stage without words", 0, {u"cbProjectState1=5"_s}, u"工程所属阶段不能为空！"_s,
        u"edtProjectState1"_s);
    row("D4 other benefit", 0, {u"meOtherBenefit="_s}, u"其他环境效益不能为空！"_s, u"meOtherBenefit"_s);
    row("D5 works completed", 0, {u"edtProjectReadyDone1="_s}, u"已完成工程量不能为看空！"_s,
        u"edtProjectReadyDone1"_s);
    row("D6 investment completed", 0, {u"edtInvestReadyDone1="_s}, u"已完成投资比例不能为看空！"_s,
        u"edtInvestReadyDone1"_s);
    row("D7 licence", 0, {u"edtIicenceId="_s}, u"企业营业执照注册号不能为看空！"_s, u"edtIicenceId"_s);
    // In this row and the next two the SO2 fields stay as the fresh window has them, so a blank
    // COD field leaves the pair without a value.
    row("D8 nothing before", 0, {u"edtPreCod="_s}, u"请填写项目实施前COD或SO2排放量！"_s, u"edtPreCod"_s);
    row("D9 nothing after", 0, {u"edtAftCod="_s}, u"请填写项目实施后COD或SO2排放量！"_s, u"edtAftCod"_s);
    row("D10 no reduction", 0, {u"edtCleCod="_s}, u"请填写COD消减量或SO2消减量！"_s, u"edtCleCod"_s);

    // From here on page 1 is shown, and its own stage, progress and benefit fields are checked in
    // place of those of page 0.
    row("E2 no stage", 1, {u"cbProjectState=-1"_s}, u"请选择工程所属阶段！"_s, u"cbProjectState"_s);
    row("E3 other stage without words", 1, {u"cbProjectState=5"_s}, u"工程所属阶段不能为空！"_s,
        u"edtProjectState"_s);
    row("E4 background", 1, {u"meItemBackground="_s}, u"项目实施背景不能为空！"_s, u"meItemBackground"_s);
    row("E5 works completed", 1, {u"edtProjectReadyDone="_s}, u"已完成工程量不能为看空！"_s,
        u"edtProjectReadyDone"_s);
    row("E6 investment completed", 1, {u"edtInvestReadyDone="_s}, u"已完成投资比例不能为空！"_s,
        u"edtInvestReadyDone"_s);
    row("E7 phase results", 1, {u"edtPhaseFruit="_s}, u"阶段性成果不能为空！"_s, u"edtPhaseFruit"_s);
    row("E8 environmental benefit", 1, {u"HJXYEdt= \r\n"_s}, u"环境效益不能为空！"_s, u"HJXYEdt"_s);
}

void TestValidate::failingCheck()
{
    QFETCH(int, page);
    QFETCH(QStringList, changes);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    WindowFixture f;
    fillValid(f.w(), page);
    apply(f.w(), changes);
    // Looked up by object name; a misspelt name in a row ends the test at the next line instead of
    // handing on a null pointer.
    QWidget* control = f->findChild<QWidget*>(focus);
    QVERIFY(control);
    // The view at the end of the form body away from the field, as a user who scrolled there; the
    // box takes the activation as the real one does.
    f.scrollAwayFrom(control);
    // Drops what filling and scrolling may have recorded, so that the count below covers the
    // validation alone.
    f.dialogs.clear();
    f.dialogs.messageBoxesTakeActivation();
    f.dialogs.answerMessage(Platform::MsgResult::Ok);

    // Starts as true so that the test fails if the result is not written.
    bool passed = true;
    // A refusal is told by a message box and a false result, not by a Failure; those are for
    // numbers that cannot be read or divided.
    QCOMPARE(failureOf(f.w(), &passed), QString());
    QVERIFY(!passed);
    const QList<DialogRequest> requests = f.dialogs.requests();
    // Exactly one box: checking ends with the first refusal. Comparing the size first also keeps
    // first() from being called on an empty list.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests.first().text, message);
    QCOMPARE(requests.first().caption, u"提示"_s);
    QCOMPARE(requests.first().icon, MsgIcon::Information);
    QCOMPARE(requests.first().buttons, Platform::MsgButtons::Ok);
    QTRY_VERIFY(hasFocus(control));
    QVERIFY(f.dialogs.unexpected().isEmpty());
    // The mark goes away by itself after a short time, so no long wait may come before this.
    expectShownAndMarked(f, control);
}

void TestValidate::passes_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("changes");

    QTest::newRow("point-source page") << 0 << QStringList{};
    QTest::newRow("public-welfare page") << 1 << QStringList{};
    // Either pollutant will do: all three COD figures are blank and the SO2 figures take their
    // place.
    QTest::newRow("SO2 instead of COD")
        << 0 << QStringList{u"edtPreCod="_s, u"edtAftCod="_s, u"edtCleCod="_s,
                            u"edtPreSo=9"_s, u"edtAftSo=3"_s, u"edtCleSo=6"_s};
    QTest::newRow("other stage in words")
        << 0 << QStringList{u"cbProjectState1=5"_s, u"edtProjectState1=筹备"_s};
    // The fields of page 0 are spoiled in ways that page 0 would refuse; a government share of 1,
    // for example, would break its sum against 150.
    QTest::newRow("page 1 ignores page 0") << 1
                                           << QStringList{u"edtGovInvest=1"_s,
                                                          u"edtSelfPrepare="_s,
                                                          u"cbProjectState1=-1"_s,
                                                          u"meOtherBenefit="_s,
                                                          u"edtProjectReadyDone1="_s,
                                                          u"edtInvestReadyDone1="_s,
                                                          u"edtIicenceId="_s,
                                                          u"edtPreCod="_s,
                                                          u"edtAftCod="_s,
                                                          u"edtCleCod="_s};
    // The bank loan of 7 matters here: if page 0 counted it, 100 + 50 + 7 would miss the actual
    // 150.
    QTest::newRow("page 0 ignores page 1")
        << 0 << QStringList{u"edtGovInvest1="_s,       u"edtBankProvide=7"_s,
                            u"cbProjectState=-1"_s,    u"meItemBackground="_s,
                            u"edtProjectReadyDone="_s, u"edtInvestReadyDone="_s,
                            u"edtPhaseFruit="_s,       u"HJXYEdt="_s};
    // The counterpart of the refused A17 row: with cbItemSort1 chosen, type 1 passes.
    QTest::newRow("category of type 1") << 1 << QStringList{u"cbZxType=1"_s, u"cbItemSort1=2"_s};
}

// No reply is prepared for a message box, since none may appear.
void TestValidate::passes()
{
    QFETCH(int, page);
    QFETCH(QStringList, changes);

    WindowFixture f;
    fillValid(f.w(), page);
    apply(f.w(), changes);
    f.dialogs.clear();
    bool passed = false;
    QCOMPARE(failureOf(f.w(), &passed), QString());
    QCOMPARE(f.dialogs.messages(), QStringList());
    QVERIFY(passed);
}

// The year of application, chosen or typed: four digits, blanks around them aside.
void TestValidate::applyYear_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("passes");
    QTest::newRow("listed") << u"2010"_s << true;
    QTest::newRow("typed, not listed") << u"1999"_s << true;
    // The blanks are dropped before the digits are counted, so this reads as 2030.
    QTest::newRow("typed with blanks") << u" 2030 "_s << true;
    QTest::newRow("letters") << u"abc"_s << false;
    // A year is optional: no text, or blanks alone as in the next row, passes.
    QTest::newRow("none (saved as none)") << QString() << true;
    QTest::newRow("blanks only (none)") << u"   "_s << true;
    QTest::newRow("five digits") << u"20266"_s << false;
    QTest::newRow("three digits") << u"202"_s << false;
    // These are digits to Unicode, and QChar::isDigit would accept them, but the year has to be
    // written with the plain digits 0 to 9.
    QTest::newRow("full-width digits") << u"２０２６"_s << false;
    QTest::newRow("year and words") << u"2026年"_s << false;
}

void TestValidate::applyYear()
{
    QFETCH(QString, text);
    QFETCH(bool, passes);
    WindowFixture f;
    fillValid(f.w(), 0);
    f->cbApplyTime->setShownText(text);
    // Makes sure the list shows the text as given, blanks included, so that it is the check that
    // has to deal with them.
    QCOMPARE(f->cbApplyTime->lineEdit()->text(), text);
    // Has to succeed, as a field already in view would prove nothing about being scrolled to.
    QVERIFY(f.scrollAwayFrom(f->cbApplyTime));
    f.dialogs.clear();
    f.dialogs.messageBoxesTakeActivation();
    if (!passes)
        f.dialogs.answerMessage(Platform::MsgResult::Ok);
    // Starts at the opposite of the expected result, so a result that is not written fails in both
    // kinds of row.
    bool passed = !passes;
    QCOMPARE(failureOf(f.w(), &passed), QString());
    QCOMPARE(passed, passes);
    QCOMPARE(f.dialogs.messages(), passes ? QStringList() : QStringList{u"申请年度必须是四位数字的年份！"_s});
    if (!passes) {
        QCOMPARE(f.dialogs.requests().first().icon, MsgIcon::Information);
        QTRY_VERIFY(hasFocus(f->cbApplyTime));
        expectShownAndMarked(f, f->cbApplyTime);
    }
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

// Typed into the list and left: refused at once, the focus back in the list; a year goes on.
void TestValidate::applyYear_refusedWhenLeft()
{
    WindowFixture f;
    WindowFixture::focus(f->cbApplyTime);
    // With everything selected, the typed text replaces what the list showed.
    f->cbApplyTime->lineEdit()->selectAll();
    QTest::keyClicks(f->cbApplyTime->lineEdit(), u"abc"_s);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);
    QTest::keyClick(f->cbApplyTime->lineEdit(), Qt::Key_Tab);
    // Compared without waiting: the refusal comes while the Tab key is being handled, not at the
    // next save.
    QCOMPARE(f.dialogs.messages(), QStringList{u"申请年度必须是四位数字的年份！"_s});
    QTRY_VERIFY(hasFocus(f->cbApplyTime));
    // The refused text stays in the list, where it can be corrected.
    QCOMPARE(f->cbApplyTime->shownText(), u"abc"_s);

    f.dialogs.clear();
    // The second half starts from the refused text, which shows that one refusal does not hold the
    // user in the list once a year is typed.
    f->cbApplyTime->lineEdit()->selectAll();
    QTest::keyClicks(f->cbApplyTime->lineEdit(), u"2031"_s);
    QTest::keyClick(f->cbApplyTime->lineEdit(), Qt::Key_Tab);
    QTRY_VERIFY(!hasFocus(f->cbApplyTime));
    QCOMPARE(f.dialogs.messages(), QStringList());
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestValidate::investmentSum_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("government");
    QTest::addColumn<QString>("self");
    QTest::addColumn<QString>("bank");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<QString>("message"); // empty: the sum passes

    QTest::newRow("page 0 adds up") << 0 << u"100"_s << u"50"_s << QString() << u"150"_s << QString();
    QTest::newRow("page 0 within tolerance")
        << 0 << u"100"_s << u"50"_s << QString() << u"150.0004"_s << QString();
    QTest::newRow("page 0 beyond tolerance") << 0 << u"100"_s << u"50"_s << QString() << u"150.001"_s
                                             << u"政府性投资(100)加自筹(50)不等于实际完成投资(150.001)！"_s;
    QTest::newRow("page 0 short") << 0 << u"100"_s << u"50"_s << QString() << u"200"_s
                                  << u"政府性投资(100)加自筹(50)不等于实际完成投资(200)！"_s;
    // 0 + 150 = 150: a blank share counts as zero and is not refused as missing.
    QTest::newRow("page 0 blank government counts 0")
        << 0 << QString() << u"150"_s << QString() << u"150"_s << QString();
    // The message quotes the texts of the fields, not the numbers read from them, so a blank share
    // shows as empty brackets and not as 0.
    QTest::newRow("page 0 blank government in the message")
        << 0 << QString() << u"150"_s << QString() << u"200"_s
        << u"政府性投资()加自筹(150)不等于实际完成投资(200)！"_s;
    QTest::newRow("page 0 trimmed texts in the message")
        << 0 << u" 100 "_s << u"50"_s << QString() << u"200 "_s
        << u"政府性投资(100)加自筹(50)不等于实际完成投资(200)！"_s;
    // 100 + 50 = 150 passes although the loan field holds 50, which would make 200.
    QTest::newRow("page 0 ignores the bank loan")
        << 0 << u"100"_s << u"50"_s << u"50"_s << u"150"_s << QString();
    QTest::newRow("page 1 with bank loan") << 1 << u"100"_s << u"50"_s << u"50"_s << u"200"_s << QString();
    // 100 + 50 + 30 = 180, short of 200. The loan is quoted without brackets, unlike the other
    // amounts.
    QTest::newRow("page 1 short") << 1 << u"100"_s << u"50"_s << u"30"_s << u"200"_s
                                  << u"政府性投资(100)加自筹(50)加银行贷款30不等于实际完成投资(200)！"_s;
    QTest::newRow("page 1 all blank") << 1 << QString() << QString() << QString() << u"5"_s
                                      << u"政府性投资()加自筹()加银行贷款不等于实际完成投资(5)！"_s;
}

void TestValidate::investmentSum()
{
    QFETCH(int, page);
    QFETCH(QString, government);
    QFETCH(QString, self);
    QFETCH(QString, bank);
    QFETCH(QString, fact);
    QFETCH(QString, message);

    WindowFixture f;
    fillValid(f.w(), page);
    // The total is the field that a wrong sum leads to, not one of the shares, so the view is
    // moved away from that one.
    QVERIFY(f.scrollAwayFrom(f->edtInvest));
    f.dialogs.messageBoxesTakeActivation();
    // The ratio test after the sum passes: total = actual, ratio 100.
    f->edtInvest->setText(fact.trimmed());
    // Set untrimmed, unlike the total above, so the row with "200 " tests that the check trims it.
    f->edtFactInvest->setText(fact);
    (page == 0 ? f->edtInvestReadyDone1 : f->edtInvestReadyDone)->setText(u"100"_s);
    (page == 0 ? f->edtGovInvest : f->edtGovInvest1)->setText(government);
    (page == 0 ? f->edtSelfPrepare : f->edtSelfPrepare1)->setText(self);
    // Filled on both pages, because page 0 has to be shown to leave it out.
    f->edtBankProvide->setText(bank);
    f.dialogs.clear();
    if (!message.isEmpty())
        f.dialogs.answerMessage(Platform::MsgResult::Ok);

    bool passed = false;
    QCOMPARE(failureOf(f.w(), &passed), QString());
    QCOMPARE(passed, message.isEmpty());
    QCOMPARE(f.dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    if (!message.isEmpty()) {
        // The message names the shares and the actual investment, yet the focus goes to the total
        // investment.
        QTRY_VERIFY(hasFocus(f->edtInvest));
        expectShownAndMarked(f, f->edtInvest);
    }
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestValidate::investmentRatio_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("ratio");
    QTest::addColumn<bool>("passes");

    for (int page : {0, 1}) {
        QTest::addRow("page %d exact", page) << page << u"75"_s << true;
        QTest::addRow("page %d within tolerance", page) << page << u"75.04"_s << true;
        QTest::addRow("page %d below within tolerance", page) << page << u"74.96"_s << true;
        QTest::addRow("page %d beyond tolerance", page) << page << u"75.1"_s << false;
        QTest::addRow("page %d far off", page) << page << u"50"_s << false;
    }
}

void TestValidate::investmentRatio()
{
    QFETCH(int, page);
    QFETCH(QString, ratio);
    QFETCH(bool, passes);

    WindowFixture f;
    fillValid(f.w(), page); // total 200, actual 150
    // The suffix is the reverse of that of the government and self-raised fields: here the name
    // ending in 1 belongs to page 0.
    Platform::FlatEdit* field = page == 0 ? f->edtInvestReadyDone1 : f->edtInvestReadyDone;
    field->setText(ratio);
    QVERIFY(f.scrollAwayFrom(field));
    f.dialogs.messageBoxesTakeActivation();
    f.dialogs.clear();
    if (!passes)
        f.dialogs.answerMessage(Platform::MsgResult::Ok);

    bool passed = !passes;
    QCOMPARE(failureOf(f.w(), &passed), QString());
    QCOMPARE(passed, passes);
    if (!passes) {
        QCOMPARE(f.dialogs.messages(), QStringList{u"已完成投资比率不等于实际完成投资/总投资"_s});
        QCOMPARE(f.dialogs.requests().first().icon, MsgIcon::Information);
        // Unlike a wrong sum, a wrong ratio leads to the ratio field of the page shown.
        QTRY_VERIFY(hasFocus(field));
        expectShownAndMarked(f, field);
    } else {
        QCOMPARE(f.dialogs.messages(), QStringList());
    }
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

// Entries that make the arithmetic itself fail. The ratio divides actual by total, so a total of 0
// gives one of two texts: 150 / 0 is a division by zero, 0 / 0 an invalid operation.
void TestValidate::numberFailure_data()
{
    QTest::addColumn<int>("page");
    QTest::addColumn<QStringList>("changes");
    QTest::addColumn<QString>("failure");

    const QString zero = u"Floating point division by zero"_s;
    const QString invalid = u"Invalid floating point operation"_s;
    QTest::newRow("total 0") << 0 << QStringList{u"edtInvest=0"_s} << zero;
    QTest::newRow("total 0.00") << 1 << QStringList{u"edtInvest=0.00"_s} << zero;
    // A point without digits is read as 0 and not refused as a malformed number.
    QTest::newRow("total a lone point") << 0 << QStringList{u"edtInvest=."_s} << zero;
    // The two shares are blank so that the sum holds as 0 + 0 = 0; otherwise the sum check would
    // refuse the form before the ratio is worked out.
    QTest::newRow("total and actual 0")
        << 0 << QStringList{u"edtInvest=0"_s, u"edtFactInvest=0"_s, u"edtGovInvest="_s, u"edtSelfPrepare="_s}
        << invalid;
    QTest::newRow("government 1.2.3")
        << 0 << QStringList{u"edtGovInvest=1.2.3"_s} << u"'1.2.3' is not a valid floating point value"_s;
    // With two malformed amounts the actual investment is the one reported, so it is converted
    // before the government share.
    QTest::newRow("actual read first") << 0 << QStringList{u"edtGovInvest=1.2.3"_s, u"edtFactInvest=1..5"_s}
                                       << u"'1..5' is not a valid floating point value"_s;
    // The failure quotes the text without the blanks that were around it.
    QTest::newRow("bank loan 1.2.3 on page 1")
        << 1 << QStringList{u"edtBankProvide= 1.2.3 "_s} << u"'1.2.3' is not a valid floating point value"_s;
    // The total of 0 gives the row a failure of its own: if page 0 read the loan, its text would
    // be reported in place of the division.
    QTest::newRow("bank loan ignored on page 0")
        << 0 << QStringList{u"edtBankProvide=1.2.3"_s, u"edtInvest=0"_s} << zero;
    QTest::newRow("ratio 1..2") << 0 << QStringList{u"edtInvestReadyDone1=1..2"_s}
                                << u"'1..2' is not a valid floating point value"_s;
}

void TestValidate::numberFailure()
{
    QFETCH(int, page);
    QFETCH(QStringList, changes);
    QFETCH(QString, failure);

    WindowFixture f;
    fillValid(f.w(), page);
    apply(f.w(), changes);
    // A field that none of the rows touches, so the last line can tell that a Failure leaves the
    // focus where it was.
    WindowFixture::focus(f->edtPlanningName);
    f.dialogs.clear();

    QCOMPARE(failureOf(f.w()), failure);
    // ValidateInput shows nothing itself in these cases; telling the user is left to its caller.
    QCOMPARE(f.dialogs.messages(), QStringList());
    QVERIFY(hasFocus(f->edtPlanningName));
}

// The save command catches what the checks raise and shows it as a warning; nothing is asked.
void TestValidate::numberFailure_reportedBySave()
{
    WindowFixture f;
    fillValid(f.w(), 0);
    // The sum still holds, 100 + 50 = 150, so the checks get as far as 150 / 0.
    f->edtInvest->setText(u"0"_s);
    f.dialogs.clear();
    f.dialogs.answerMessage(Platform::MsgResult::Ok);

    f->tbnSaveClick();

    const QList<DialogRequest> requests = f.dialogs.requests();
    // A single request also rules out any further dialog from the save after the failure.
    QCOMPARE(requests.size(), 1);
    QCOMPARE(requests.first().kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(requests.first().text, u"Floating point division by zero"_s);
    QCOMPARE(requests.first().caption, u"提示"_s);
    // A warning, where a refused check shows the information icon under the same caption.
    QCOMPARE(requests.first().icon, MsgIcon::Warning);
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

int main(int argc, char** argv)
{
    // Has to exist before the first widget, and so before any test builds its window.
    Platform::Application app(argc, argv);
    TestValidate test;
    // The exit code is the number of failed tests, 0 when all have passed.
    return QTest::qExec(&test, argc, argv);
}

#include "test_validate.moc"
