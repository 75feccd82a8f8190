// The inputs of the declaration window that follow other inputs: category lists, page and table
// type after the application type and category, the "其他" inputs, the date texts over the
// pickers, and the county list of each city with the region code it gives.
#include "testing/WindowFixture.h"

#include "platform/DatePicker.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Picks item `index` of `list` as a user does: click the list (it takes the focus), open it and
// click the item in its drop-down.
void Choose(QComboBox* list, int index)
{
    // The QtTest macros return from this helper only, not from the test that called it, so callers
    // check QTest::currentTestFailed() after a choice before they rely on it.
    QVERIFY(list->isVisible());
    WindowFixture::focus(list);
    list->showPopup();
    QAbstractItemView* view = list->view();
    // The drop-down opens through the event loop, so the helper waits for it; item positions are
    // read only once the view is on screen.
    QTRY_VERIFY(view->isVisible());
    // The row is looked up in the view's own model, under the root index and in the column that
    // the combo box displays, so it matches the index the combo box counts by.
    const QModelIndex item = view->model()->index(index, list->modelColumn(), list->rootModelIndex());
    // An item of a long list may lie outside the viewport. Without scrolling, its rectangle would
    // lie there too and the click would miss it.
    view->scrollTo(item);
    const QRect rect = view->visualRect(item);
    QVERIFY(rect.isValid());
    QTest::mouseMove(view->viewport(), rect.center());
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
    // A click that is accepted closes the drop-down. Waiting for that lets the choice take effect
    // before the index is compared.
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(list->currentIndex(), index);
}

QStringList Items(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items.append(list->itemText(i));
    return items;
}

} // namespace

// Every test function builds its own WindowFixture, so no choice carries over from one data row to
// the next. Choices that should trigger the window's reactions go through Choose; setCurrentIndex
// stands for a change made by the program.
class TestEntryDependent : public QObject
{
    Q_OBJECT

private slots:
    void categoryDecidesPage_data()
    {
        QTest::addColumn<QStringList>("choices"); // "list:index", in order
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("tableType");
        QTest::addColumn<bool>("sortShown");
        QTest::addColumn<bool>("sort1Shown");

        // Held as plain int because QtTest checks the type of each value streamed into a row
        // against the type of its column.
        const int pointSource = TfrmMain::PagePointSource;
        const int welfare = TfrmMain::PagePublicWelfare;
        const int psType = TfrmMain::TableTypePointSource;
        const int pwType = TfrmMain::TableTypePublicWelfare;

        // With no category the table type has no selection (-1), while the point-source page is
        // already the one in front.
        QTest::newRow("nothing chosen") << QStringList() << pointSource << -1 << true << false;
        QTest::newRow("type 0") << QStringList{u"cbZxType:0"_s} << pointSource << -1 << true << false;
        // The application type alone only swaps which category list is shown; page and table type
        // wait for a category.
        QTest::newRow("type 1 stays on page 0")
            << QStringList{u"cbZxType:1"_s} << pointSource << -1 << false << true;
        QTest::newRow("type 1, category 0")
            << QStringList{u"cbZxType:1"_s, u"cbItemSort1:0"_s} << welfare << pwType << false << true;
        QTest::newRow("type 1, category 5")
            << QStringList{u"cbZxType:1"_s, u"cbItemSort1:5"_s} << welfare << pwType << false << true;
        // In cbItemSort the indexes 1 and 2 lead to the point-source page, while 0, 3 and 6 in the
        // rows below lead to public welfare.
        QTest::newRow("二氧化硫治理")
            << QStringList{u"cbZxType:0"_s, u"cbItemSort:1"_s} << pointSource << psType << true << false;
        QTest::newRow("点源提标") << QStringList{u"cbItemSort:2"_s} << pointSource << psType << true << false;
        QTest::newRow("category 0") << QStringList{u"cbItemSort:0"_s} << welfare << pwType << true << false;
        QTest::newRow("category 3") << QStringList{u"cbItemSort:3"_s} << welfare << pwType << true << false;
        QTest::newRow("category 6") << QStringList{u"cbItemSort:6"_s} << welfare << pwType << true << false;
        // The later choice wins: 4 is replaced by 2, so the page ends as point source.
        QTest::newRow("category 4 then 2")
            << QStringList{u"cbItemSort:4"_s, u"cbItemSort:2"_s} << pointSource << psType << true << false;
        // Hiding cbItemSort does not undo its effect: page and table type stay as category 1 set
        // them until a category is picked in the other list.
        QTest::newRow("point source, then type 1")
            << QStringList{u"cbZxType:0"_s, u"cbItemSort:1"_s, u"cbZxType:1"_s} << pointSource << psType
            << false << true;
        // The same in the other direction: cbItemSort is shown again with nothing selected, yet
        // the public-welfare page chosen through cbItemSort1 remains.
        QTest::newRow("type 1 category, back to type 0")
            << QStringList{u"cbZxType:1"_s, u"cbItemSort1:2"_s, u"cbZxType:0"_s} << welfare << pwType << true
            << false;
        QTest::newRow("back to type 0, category 2")
            << QStringList{u"cbZxType:1"_s, u"cbItemSort1:2"_s, u"cbZxType:0"_s, u"cbItemSort:2"_s}
            << pointSource << psType << true << false;
    }

    void categoryDecidesPage()
    {
        QFETCH(QStringList, choices);
        QFETCH(int, page);
        QFETCH(int, tableType);
        QFETCH(bool, sortShown);
        QFETCH(bool, sort1Shown);
        WindowFixture f;
        QHash<QString, int> chosen;
        for (const QString& choice : choices) {
            // A choice such as "cbItemSort:4" splits at the colon into the object name
            // "cbItemSort" and the index 4.
            const QString name = choice.section(u':', 0, 0);
            const int index = choice.section(u':', 1).toInt();
            Choose(f->findChild<QComboBox*>(name), index);
            if (QTest::currentTestFailed())
                return;
            // A list chosen twice keeps its last index here, as the widget does: "category 4 then
            // 2" leaves 2.
            chosen[name] = index;
        }
        QCOMPARE(f->Notebook1->currentIndex(), page);
        QCOMPARE(f->cbTableType->currentIndex(), tableType);
        QCOMPARE(f->cbItemSort->isVisible(), sortShown);
        QCOMPARE(f->cbItemSort1->isVisible(), sort1Shown);
        // Switching the application type keeps both categories as they were.
        QCOMPARE(f->cbItemSort->currentIndex(), chosen.value(u"cbItemSort"_s, -1));
        // A list that the row never touched must still be at -1, the default of the lookup.
        QCOMPARE(f->cbItemSort1->currentIndex(), chosen.value(u"cbItemSort1"_s, -1));
        QCOMPARE(f.dialogs.messages(), QStringList());
    }

    void otherInputs_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("dependent");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("byVisibility"); // else by the enabled state

        QTest::newRow("industry") << u"cbIndustry"_s << u"edtIndustry"_s << -1 << true;
        // The two stage lists sit on different pages of the notebook, so these rows name the page
        // to bring forward; -1 leaves the starting page.
        QTest::newRow("stage, public welfare")
            << u"cbProjectState"_s << u"edtProjectState"_s << int(TfrmMain::PagePublicWelfare) << false;
        QTest::newRow("stage, point source")
            << u"cbProjectState1"_s << u"edtProjectState1"_s << int(TfrmMain::PagePointSource) << false;
    }

    void otherInputs()
    {
        QFETCH(QString, list);
        QFETCH(QString, dependent);
        QFETCH(int, page);
        QFETCH(bool, byVisibility);
        WindowFixture f;
        // Choose requires a visible list, so the page has to be in front before anything is
        // picked.
        if (page >= 0)
            f->Notebook1->setCurrentIndex(page);
        auto* combo = f->findChild<QComboBox*>(list);
        auto* input = f->findChild<QWidget*>(dependent);
        QVERIFY(combo && input);
        // Evaluated anew at each call, so the same check serves before and after every choice.
        const auto open = [&] { return byVisibility ? input->isVisible() : input->isEnabled(); };
        // The entry that opens the input is the last one of its list.
        const int other = combo->count() - 1;
        QCOMPARE(open(), false);

        Choose(combo, other);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(open(), true);
        // The dependent input is either a line edit or a FlatMemo, which have no common setter
        // here, hence the cast by type.
        if (auto* edit = qobject_cast<QLineEdit*>(input))
            edit->setText(u"自定"_s);
        else
            static_cast<Platform::FlatMemo*>(input)->setText(u"自定"_s);

        // Both the neighbour of the last entry and the first entry must close the input, which
        // catches a comparison that is off by one.
        Choose(combo, other - 1);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(open(), false);
        Choose(combo, 0);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(open(), false);
        Choose(combo, other);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(open(), true);
        // Closing the input keeps what was written into it.
        const QString text = qobject_cast<QLineEdit*>(input)
                                 ? qobject_cast<QLineEdit*>(input)->text()
                                 : static_cast<Platform::FlatMemo*>(input)->text();
        QCOMPARE(text, u"自定"_s);
    }

    void dateTextFollowsUserDate_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QString>("edit");
        QTest::addColumn<int>("page");
        QTest::newRow("start") << u"dtpItemBegainTime"_s << u"edtItemBegainTime"_s << -1;
        QTest::newRow("finish") << u"dtpFinishTime"_s << u"edtFinishTime"_s << -1;
        QTest::newRow("first approval")
            << u"dtpFirstPassTime"_s << u"edtFirstPassTime"_s << int(TfrmMain::PagePublicWelfare);
        QTest::newRow("feasibility approval")
            << u"dtpResearchPassTime"_s << u"edtResearchPassTime"_s << int(TfrmMain::PagePublicWelfare);
    }

    void dateTextFollowsUserDate()
    {
        QFETCH(QString, picker);
        QFETCH(QString, edit);
        QFETCH(int, page);
        WindowFixture f;
        if (page >= 0)
            f->Notebook1->setCurrentIndex(page);
        auto* dtp = f->findChild<Platform::DatePicker*>(picker);
        auto* text = f->findChild<Platform::FlatEdit*>(edit);
        QVERIFY(dtp && text);
        QCOMPARE(text->text(), QString()); // the picker shows today, but no date is chosen yet

        // A date set by the program moves the picker but leaves the text empty; only a change made
        // by the user fills it.
        dtp->SetDate(QDate(2008, 12, 5));
        QCOMPARE(text->text(), QString());

        WindowFixture::focus(dtp);
        // The current section decides what the arrow keys step: Up on the day turns 2008-12-05
        // into 2008-12-06.
        dtp->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(dtp, Qt::Key_Up);
        QCOMPARE(dtp->Date(), QDate(2008, 12, 6));
        QCOMPARE(text->text(), u"2008-12-06"_s);

        // Down on the month turns 2008-12-06 into 2008-11-06, and the text follows with two-digit
        // month and day.
        dtp->setCurrentSection(QDateTimeEdit::MonthSection);
        QTest::keyClick(dtp, Qt::Key_Down);
        QCOMPARE(text->text(), u"2008-11-06"_s);

        // Set by the program again: the text keeps the date the user chose.
        dtp->SetDate(QDate(2010, 1, 1));
        QCOMPARE(text->text(), u"2008-11-06"_s);
        QCOMPARE(f.dialogs.messages(), QStringList());
    }

    // Setting an index from code must not run the reactions that the same choice by a user would.
    // The first choice is a real one, so that the state to be preserved differs from the starting
    // state.
    void programChoicesAreSilent()
    {
        WindowFixture f;
        Choose(f->cbItemSort, 0);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(f->Notebook1->currentIndex(), int(TfrmMain::PagePublicWelfare));

        // Picked by a user, index 1 would switch to the point-source page; set by code, it leaves
        // public welfare in place.
        f->cbItemSort->setCurrentIndex(1);
        f->cbZxType->setCurrentIndex(1);
        f->cbIndustry->setCurrentIndex(TfrmMain::IndustryOther);
        f->cbProjectState->setCurrentIndex(TfrmMain::StageOther);
        f->cbItemAreaCity->setCurrentIndex(12);
        QCOMPARE(f->Notebook1->currentIndex(), int(TfrmMain::PagePublicWelfare));
        QCOMPARE(f->cbTableType->currentIndex(), int(TfrmMain::TableTypePublicWelfare));
        QVERIFY(f->cbItemSort->isVisible());
        QVERIFY(!f->cbItemSort1->isVisible());
        QVERIFY(!f->edtIndustry->isVisible());
        QVERIFY(!f->edtProjectState->isEnabled());
        // City 12 was set by code, so the county list still begins with the first county of city
        // 0.
        QCOMPARE(f->cbItemCounty->itemText(0), u" 玄武区"_s);
    }

    void countiesOfCity_data()
    {
        QTest::addColumn<int>("city");
        QTest::addColumn<QStringList>("counties");
        QTest::addColumn<int>("county");
        // The code is two digits for the city and two for the county, each the index plus one:
        // city 0 with county 12 gives "0113", city 12 with county 4 gives "1305".
        QTest::addColumn<QString>("code");

        QTest::newRow("南京") << 0 << QStringList{u" 玄武区"_s, u" 白下区"_s, u" 秦淮区"_s, u" 建邺区"_s,
                                                  u" 鼓楼区"_s, u" 下关区"_s, u" 雨花区"_s, u" 栖霞区"_s,
                                                  u" 江宁区"_s, u" 六合区"_s, u" 浦口区"_s, u" 溧水县"_s,
                                                  u" 高淳县"_s}
                              << 12 << u"0113"_s;
        const QStringList yangzhou{u" 扬州市"_s, u" 宝应县"_s, u" 高邮市"_s, u" 江都市"_s,
                                   u" 仪征市"_s, u" 邗江区"_s, u" 广陵区"_s, u" 维扬区"_s};
        QTest::newRow("扬州, 7th county") << 6 << yangzhou << 6 << u"0707"_s;
        QTest::newRow("扬州, 8th county") << 6 << yangzhou << 7 << u"0708"_s;
        // The same name stands twice in this list. The rows below expect "0904" and "0905" for
        // indexes 3 and 4, so the code must come from the position, not from the name.
        const QStringList taizhou{u" 泰州市"_s, u" 靖江市"_s, u" 泰兴市"_s, u" 姜堰市"_s,
                                  u" 姜堰市"_s, u" 兴化市"_s, u" 高港区"_s};
        QTest::newRow("泰州, first 姜堰市") << 8 << taizhou << 3 << u"0904"_s;
        QTest::newRow("泰州, second 姜堰市") << 8 << taizhou << 4 << u"0905"_s;
        QTest::newRow("宿迁") << 12
                              << QStringList{u" 宿迁市"_s, u" 宿豫区"_s, u" 沭阳县"_s, u" 泗阳县"_s,
                                             u" 泗洪县"_s}
                              << 4 << u"1305"_s;
    }

    void countiesOfCity()
    {
        QFETCH(int, city);
        QFETCH(QStringList, counties);
        QFETCH(int, county);
        QFETCH(QString, code);
        WindowFixture f;
        // Start from another city, so that the list must be rebuilt, not merely kept.
        Choose(f->cbItemAreaCity, city == 1 ? 2 : 1);
        QVERIFY(!QTest::currentTestFailed());

        Choose(f->cbItemAreaCity, city);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(Items(f->cbItemCounty), counties);
        // Rebuilding the list selects its first county, so a city choice alone already gives a
        // complete code.
        QCOMPARE(f->cbItemCounty->currentIndex(), 0);
        QCOMPARE(f->AreaCode().left(2), code.left(2));

        Choose(f->cbItemCounty, county);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(f->AreaCode(), code);

        // Choosing the same city again brings back its first county.
        Choose(f->cbItemAreaCity, city);
        QVERIFY(!QTest::currentTestFailed());
        QCOMPARE(f->cbItemCounty->currentIndex(), 0);
        // For example, "0904" goes back to "0901".
        QCOMPARE(f->AreaCode(), code.left(2) + u"01"_s);
    }

    void cityWithoutSelectionLeavesCountiesEmpty()
    {
        WindowFixture f;
        f->cbItemAreaCity->setCurrentIndex(-1);
        // The change by code above triggers nothing, so the handler is called directly to see how
        // it treats an index of -1.
        f->cbItemAreaCityChange();
        QCOMPARE(f->cbItemCounty->count(), 0);
        QCOMPARE(f->cbItemCounty->currentIndex(), -1);
        QCOMPARE(f->cbItemCounty->currentText(), QString());
        // Index plus one is zero for both parts when neither list has a selection, which gives
        // "0000".
        QCOMPARE(f->AreaCode(), u"0000"_s);
    }
};

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    // Fonts are laid out for 96 DPI whatever the screen reports, which keeps widget geometry the
    // same across machines.
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestEntryDependent test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_entry_dependent.moc"
