// The attachment rows: adding rows, browsing for files, and how the chosen paths line up with
// the rows.
#include "testing/WindowFixture.h"

#include "platform/FlatEdit.h"

#include <QAccessible>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace Qt::StringLiterals;
using Platform::DialogRequest;

namespace {

// Row 0's button is named without a number and added row n carries n as a suffix, so row 2 is
// btnLl2. findChild looks through all levels below panTop, so it finds a row that stands inside a
// group; a name that does not exist gives null.
QPushButton* browseButton(TfrmMain& w, int row)
{
    return w.panTop->findChild<QPushButton*>(row == 0 ? u"btnLl"_s : u"btnLl"_s + QString::number(row));
}

// Named like the browse buttons: edtAttach for row 0, edtAttach2 for row 2. The result is null
// once the row's edit is gone, so a caller that may have lost a row has to check it.
QLineEdit* attachEdit(TfrmMain& w, int row)
{
    return w.panTop->findChild<QLineEdit*>(row == 0 ? u"edtAttach"_s : u"edtAttach"_s + QString::number(row));
}

// Where a row's control stands in panTop, in panTop's coordinates.
QRect placeInPanel(TfrmMain& w, const QWidget* control)
{
    // geometry() is relative to the direct parent, so each group between the control and panTop
    // adds its own position. The control must stand somewhere below panTop, because only reaching
    // panTop ends the loop.
    QRect place = control->geometry();
    for (const QWidget* group = control->parentWidget(); group != w.panTop; group = group->parentWidget())
        place.translate(group->pos());
    return place;
}

// Clicks the browse button of `row` and answers the file dialog with `path`.
void browse(WindowFixture& f, int row, const std::optional<QString>& path)
{
    // A path of std::nullopt stands for a dialog closed without a choice. A failed QVERIFY leaves
    // only this helper, and the calling test runs on.
    QPushButton* button = browseButton(f.w(), row);
    QVERIFY(button);
    // The answer has to be waiting before the click, since the file dialog asks for it while the
    // click is still being handled.
    f.dialogs.answerOpen(path);
    QTest::mouseClick(button, Qt::LeftButton);
}

// The rows get an empty text, so a name seen in one of them later can only come from a browse.
void addRows(WindowFixture& f, int count)
{
    for (int i = 0; i < count; ++i)
        QVERIFY(f->AddAttachmentRow(QString()));
}

} // namespace

// Each test builds its own WindowFixture, so no rows, paths or dialog answers carry over from one
// test or data row to the next.
class TestAttachments : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void browse_entriesFollowRows_data();
    void browse_entriesFollowRows();
    void browse_showsBareName_data();
    void browse_showsBareName();
    void browse_cancelled_changesNothing();
    void browse_highRowFillsItsOwnRow();
    void addRow_placesRowBelowTheLast_data();
    void addRow_placesRowBelowTheLast();
    void addRow_joinsEndOfTabOrder_data();
    void addRow_joinsEndOfTabOrder();
    void addRow_leavesFocusChainEndAlone();
    void addRow_siblingsOfARowStayBounded();
    void addButton_movesSectionsDown();
    void addRow_missingReferenceRow_reportsAndFails();
    void clear_keepsRowsAndPaths();
    void splitText_data();
    void splitText();
};

void TestAttachments::browse_entriesFollowRows_data()
{
    QTest::addColumn<int>("addedRows");
    QTest::addColumn<QList<int>>("browsed"); // rows, in the order browsed; browse i chooses file i
    QTest::addColumn<QList<int>>("entries"); // for each entry the browse whose file it holds; -1: empty

    // Browsing row 0 twice leaves one entry with file 1: a second choice replaces the first
    // instead of adding to the list.
    QTest::newRow("row 0 twice") << 0 << QList<int>{0, 0} << QList<int>{1};
    QTest::newRow("rows in order") << 2 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
    // Browse 0 puts file 0 in row 0 and browse 1 puts file 1 in row 2. Row 1 was passed over, so
    // an empty entry keeps its place and entry 2 still belongs to row 2.
    QTest::newRow("row 2 before row 1") << 2 << QList<int>{0, 2} << QList<int>{0, -1, 1};
    QTest::newRow("row 1 filled in later") << 2 << QList<int>{0, 2, 1} << QList<int>{0, 2, 1};
    QTest::newRow("row 2 alone") << 2 << QList<int>{2} << QList<int>{-1, -1, 0};
    // Row 1 takes file 0, row 0 file 1, then row 1 file 2, which gives entries 1 and 2. Row 2
    // exists but was not browsed, and the list ends at the highest browsed row.
    QTest::newRow("row 1 again") << 2 << QList<int>{1, 0, 1} << QList<int>{1, 2};
}

void TestAttachments::browse_entriesFollowRows()
{
    QFETCH(int, addedRows);
    QFETCH(QList<int>, browsed);
    QFETCH(QList<int>, entries);

    WindowFixture f;
    addRows(f, addedRows);
    // Files are numbered by browse and not by row, so a path that lands in the wrong row differs
    // from the expected one.
    const auto file = [](int i) -> QString { return u"/home/user/文件"_s + QString::number(i) + u".doc"_s; };
    for (int i = 0; i < browsed.size(); ++i)
        browse(f, browsed.at(i), file(i));

    QStringList expected;
    for (int i : entries)
        expected << (i < 0 ? QString() : file(i));
    QCOMPARE(f->AttachmentPaths(), expected);
    // The bound is inclusive because row 0 belongs to the design: two added rows make rows 0, 1
    // and 2.
    for (int row = 0; row <= addedRows; ++row) {
        // When a row was browsed more than once, the last browse decides what it shows; -1 means
        // it was not browsed and must be blank.
        const qsizetype last = browsed.lastIndexOf(row);
        const QString shown = last < 0 ? QString() : u"文件"_s + QString::number(last) + u".doc"_s;
        QCOMPARE(attachEdit(f.w(), row)->text(), shown);
    }
    for (const DialogRequest& request : f.dialogs.requests()) {
        QCOMPARE(request.kind, DialogRequest::Kind::OpenFile);
        QCOMPARE(request.text, u"*.*|*.*"_s);
    }
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestAttachments::browse_showsBareName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("shown");

    QTest::newRow("folders") << u"/home/user/申报/报告.pdf"_s << u"报告.pdf"_s;
    // Backslashes must be cut as folder separators too, although the platform these tests run on
    // uses the slash.
    QTest::newRow("backslash folders") << u"D:\\申报\\附件.doc"_s << u"附件.doc"_s;
    QTest::newRow("no folder") << u"附件.doc"_s << u"附件.doc"_s;
}

void TestAttachments::browse_showsBareName()
{
    QFETCH(QString, path);
    QFETCH(QString, shown);

    WindowFixture f;
    addRows(f, 1);
    browse(f, 0, path);
    // The same file chosen for two rows stays in both entries; duplicates are not merged.
    browse(f, 1, path);
    QCOMPARE(f->edtAttach->text(), shown);
    QCOMPARE(attachEdit(f.w(), 1)->text(), shown);
    QCOMPARE(f->AttachmentPaths(), (QStringList{path, path}));
}

void TestAttachments::browse_cancelled_changesNothing()
{
    WindowFixture f;
    addRows(f, 1);
    browse(f, 0, u"/tmp/a.doc"_s);
    // Cancelling on a filled row must keep the earlier name and path. Cancelling on row 1, which
    // has none, must not add even an empty entry, so the list below stays one long.
    browse(f, 0, std::nullopt);
    browse(f, 1, std::nullopt);
    QCOMPARE(f->edtAttach->text(), u"a.doc"_s);
    QCOMPARE(attachEdit(f.w(), 1)->text(), QString());
    QCOMPARE(f->AttachmentPaths(), QStringList{u"/tmp/a.doc"_s});
}

void TestAttachments::browse_highRowFillsItsOwnRow()
{
    WindowFixture f;
    addRows(f, 12);
    browse(f, 12, u"/tmp/twelve.txt"_s);
    QCOMPARE(attachEdit(f.w(), 12)->text(), u"twelve.txt"_s);
    // Rows 1 and 2 share digits with 12 and would be the ones filled if the row number were read
    // from only part of the button's name.
    for (int row : {0, 1, 2, 11})
        QCOMPARE(attachEdit(f.w(), row)->text(), QString());
    // Rows 0 to 11 were not browsed, so twelve empty entries stand before the path at index 12.
    QCOMPARE(f->AttachmentPaths().size(), 13);
    QCOMPARE(f->AttachmentPaths().at(12), u"/tmp/twelve.txt"_s);
}

// Past 64 added rows the rows stand in more than one group inside panTop; to the window they are
// still panTop's rows, one below the other.
void TestAttachments::addRow_placesRowBelowTheLast_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("two rows") << 2;
    QTest::newRow("a hundred and thirty rows") << 130;
    // The product fills one whole block of groups, and the 70 rows on top of it reach into a
    // second block.
    QTest::newRow("rows in two blocks of groups")
        << AttachmentRows::RowsPerGroup * AttachmentRows::GroupsPerBlock + 70;
}

// Places each row by the one above it rather than by fixed coordinates, so a jump at the border of
// a group or a block shows up at the first row after it.
void TestAttachments::addRow_placesRowBelowTheLast()
{
    QFETCH(int, rows);
    WindowFixture f;
    for (int row = 1; row <= rows; ++row)
        QVERIFY(f->AddAttachmentRow(u"第%1.doc"_s.arg(row)));
    // The count includes row 0, hence one more than the rows added.
    QCOMPARE(f->AttachmentRowCount(), rows + 1);

    for (int row = 1; row <= rows; ++row) {
        auto* edit = qobject_cast<Platform::FlatEdit*>(attachEdit(f.w(), row));
        QPushButton* button = browseButton(f.w(), row);
        QVERIFY(edit);
        QVERIFY(button);
        QVERIFY(f->panTop->isAncestorOf(edit));
        QVERIFY(f->panTop->isAncestorOf(button));
        QVERIFY(edit->isVisible());
        QVERIFY(button->isVisible());
        const QRect editAbove = placeInPanel(f.w(), attachEdit(f.w(), row - 1));
        const QRect buttonAbove = placeInPanel(f.w(), browseButton(f.w(), row - 1));
        // QRect::bottom() is the last pixel row inside the rectangle, so adding 1 gives the first
        // one below it. A gap of 8 and a height of 19 make the step of 27 between edits; the
        // buttons' gap of 5 and height of 21 make 26. Row 2's edit is thus at 506 + 27 = 533 and
        // its button at 503 + 26 = 529.
        QCOMPARE(placeInPanel(f.w(), edit),
                 QRect(editAbove.x(), editAbove.bottom() + 1 + 8, editAbove.width(), 19));
        QCOMPARE(placeInPanel(f.w(), button),
                 QRect(buttonAbove.x(), buttonAbove.bottom() + 1 + 5, buttonAbove.width(), 21));
        QCOMPARE(button->text(), f->btnLl->text());
        QCOMPARE(edit->text(), u"第%1.doc"_s.arg(row));
    }
    // The design's geometry: row 1's edit at y 506 and its button at 503, each later row 27 and
    // 26 further down.
    QCOMPARE(placeInPanel(f.w(), attachEdit(f.w(), 1)).y(), 506);
    QCOMPARE(placeInPanel(f.w(), browseButton(f.w(), 1)).y(), 503);

    // To assistive technology the added rows come in their order, each as its kind of control
    // with its name, whatever widgets hold them.
    const QRegularExpression addedRow(u"^(edtAttach|btnLl)\\d+$"_s);
    QStringList heard;
    QStringList expected;
    // Walks the accessible tree depth first in child order. It has to be a std::function because
    // the lambda calls itself by name.
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* at) {
        for (int i = 0; i < at->childCount(); ++i) {
            QAccessibleInterface* child = at->child(i);
            if (!child)
                continue;
            const QString name = child->object() ? child->object()->objectName() : QString();
            if (addedRow.match(name).hasMatch())
                heard << name + u' ' + QString::number(int(child->role())) + u' ' +
                             child->text(QAccessible::Name);
            // The walk goes below children that do not match as well, since the rows are nested in
            // group widgets whose names are not looked for.
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(f->panTop));
    for (int row = 1; row <= rows; ++row) {
        // The blank at the end is followed by the accessible name, which is empty for the edits,
        // while the buttons carry their caption.
        expected << u"edtAttach%1 %2 "_s.arg(row).arg(int(QAccessible::EditableText));
        expected << u"btnLl%1 %2 %3"_s.arg(row).arg(int(QAccessible::Button)).arg(f->btnLl->text());
    }
    // Comparing the whole lists also catches a control that is announced twice or out of order.
    QCOMPARE(heard, expected);

    // An added row's button browses for its own row.
    browse(f, rows, u"/tmp/x.txt"_s);
    QCOMPARE(attachEdit(f.w(), rows)->text(), u"x.txt"_s);
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestAttachments::addRow_joinsEndOfTabOrder_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("two rows") << 2;
    QTest::newRow("a hundred and thirty rows") << 130;
    QTest::newRow("rows in two blocks of groups")
        << AttachmentRows::RowsPerGroup * AttachmentRows::GroupsPerBlock + 70;
}

// The expected chain runs from edtFinishTime to edit 1, button 1, edit 2 and so on. Neighbours are
// compared directly, so a group widget left between two rows would fail the test.
void TestAttachments::addRow_joinsEndOfTabOrder()
{
    QFETCH(int, rows);
    WindowFixture f;
    // Has to be read before the rows are added: the last added button must lead to the widget that
    // used to follow edtFinishTime.
    QWidget* formerNext = f->edtFinishTime->nextInFocusChain();
    addRows(f, rows);
    QCOMPARE(f->edtFinishTime->nextInFocusChain(), attachEdit(f.w(), 1));
    for (int row = 1; row <= rows; ++row) {
        QCOMPARE(attachEdit(f.w(), row)->nextInFocusChain(), browseButton(f.w(), row));
        QCOMPARE(browseButton(f.w(), row)->nextInFocusChain(),
                 row < rows ? static_cast<QWidget*>(attachEdit(f.w(), row + 1)) : formerNext);
    }
}

// Each new widget joins its window's focus chain at the end, and moving a row into the tab order
// makes Qt walk back from there over every widget that takes no focus. The row groups must not
// pile up there, or every added row pays a step per group (quadratic over thousands of rows).
void TestAttachments::addRow_leavesFocusChainEndAlone()
{
    const auto widgetsWithoutFocusAtEnd = [](QWidget* window) {
        int count = 0;
        // The focus chain is a ring, so stepping back from the window starts at its end. The count
        // stops at the first widget that takes focus.
        for (QWidget* at = window->previousInFocusChain(); at != window && at->focusPolicy() == Qt::NoFocus;
             at = at->previousInFocusChain())
            ++count;
        return count;
    };
    WindowFixture f;
    const int before = widgetsWithoutFocusAtEnd(&f.w());
    addRows(f, 5 * AttachmentRows::RowsPerGroup);
    QCOMPARE(widgetsWithoutFocusAtEnd(&f.w()), before);
}

// Painting a widget, Qt compares it with its siblings and each of its ancestors with theirs. With
// every row, or every group of rows, a child of panTop itself, that work per row grows with the
// rows; the widgets a row is compared with must stay about as many for eighteen groups of rows as
// for two.
void TestAttachments::addRow_siblingsOfARowStayBounded()
{
    // Adds up the children at every level from the last row's edit to panTop, which is the number
    // of widgets a paint of that edit may be compared with.
    const auto comparedWith = [](TfrmMain& w) {
        int count = 0;
        QWidget* last = attachEdit(w, w.AttachmentRowCount() - 1);
        for (QWidget* at = last; at && at != w.panTop; at = at->parentWidget())
            count += int(at->parentWidget()->children().size());
        return count;
    };
    WindowFixture f;
    addRows(f, 2 * AttachmentRows::RowsPerGroup);
    const int few = comparedWith(f.w());
    addRows(f, 16 * AttachmentRows::RowsPerGroup);
    // Sixteen more groups of rows may add fewer widgets than one block has groups. Rows placed
    // directly in panTop would add an edit and a button each, far beyond that.
    QVERIFY2(comparedWith(f.w()) - few < AttachmentRows::GroupsPerBlock,
             qPrintable(u"%1 widgets for 2 groups of rows, %2 for 18"_s.arg(few).arg(comparedWith(f.w()))));
}

void TestAttachments::addButton_movesSectionsDown()
{
    WindowFixture f;
    QScrollBar* bar = f->dxDNScrollBox1->verticalScrollBar();
    const int panelY = f->FlatPanel1->y();
    const int notebookY = f->Notebook1->y();
    const int topHeight = f->panTop->height();
    const int shapeHeight = f->Shape3->height();
    const int range = bar->maximum();

    // A click on this button only adds a row and asks for no file, which is why no dialog request
    // may be recorded at the end.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f->dxButton1, Qt::LeftButton);

    QCOMPARE(f->AttachmentRowCount(), 4);
    // Three rows at the buttons' step of 26 make 78. The position is waited for because the layout
    // may settle only after the clicks return.
    QTRY_COMPARE(f->FlatPanel1->y(), panelY + 78);
    QTRY_COMPARE(f->Notebook1->y(), notebookY + 78);
    QTRY_COMPARE(f->panTop->height(), topHeight + 78);
    QCOMPARE(f->Shape3->height(), shapeHeight + 78);
    QTRY_COMPARE(bar->maximum(), range + 78);
    QVERIFY(f.dialogs.requests().isEmpty());
}

void TestAttachments::addRow_missingReferenceRow_reportsAndFails()
{
    WindowFixture f;
    addRows(f, 1);
    // A new row is placed by the one above it, so without row 1's edit row 2 has nothing to stand
    // under.
    delete attachEdit(f.w(), 1);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);

    QVERIFY(!f->AddAttachmentRow(u"a.doc"_s));

    // The refused row is not counted, while row 1 still is although its edit is gone.
    QCOMPARE(f->AttachmentRowCount(), 2);
    QCOMPARE(f.dialogs.requests().size(), 1);
    const DialogRequest& request = f.dialogs.requests().first();
    QCOMPARE(request.kind, DialogRequest::Kind::MessageBox);
    QCOMPARE(request.caption, u"提示"_s);
    QCOMPARE(request.icon, Platform::MsgIcon::Information);
    QVERIFY(!request.text.isEmpty());
}

void TestAttachments::clear_keepsRowsAndPaths()
{
    WindowFixture f;
    addRows(f, 1);
    browse(f, 0, u"/tmp/a.doc"_s);
    browse(f, 1, u"/tmp/b.doc"_s);
    f.dialogs.answerMessage(Platform::MsgResult::Yes);

    f->btnCutClick();

    QCOMPARE(f->edtAttach->text(), QString());
    QVERIFY(attachEdit(f.w(), 1));
    QCOMPARE(attachEdit(f.w(), 1)->text(), QString());
    QCOMPARE(f->AttachmentRowCount(), 2);
    // Emptying the fields does not touch the stored paths: both rows show nothing, yet both files
    // are still returned.
    QCOMPARE(f->AttachmentPaths(), (QStringList{u"/tmp/a.doc"_s, u"/tmp/b.doc"_s}));
}

void TestAttachments::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("complete");

    // An empty text gives one empty part and not an empty list.
    QTest::newRow("empty") << QString() << QStringList{QString()} << false;
    QTest::newRow("one name") << u"a.doc"_s << QStringList{u"a.doc"_s} << true;
    // Blanks around the names are trimmed, on either side of the separator.
    QTest::newRow("three names") << u"a.doc; b.doc ;c.doc"_s
                                 << QStringList{u"a.doc"_s, u"b.doc"_s, u"c.doc"_s} << true;
    // A leading separator keeps an empty part for row 0, so b.doc stays in place 1; the result is
    // false here although a name was found.
    QTest::newRow("empty row 0") << u";b.doc"_s << QStringList{QString(), u"b.doc"_s} << false;
}

void TestAttachments::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(bool, complete);

    WindowFixture f(WindowFixture::Template::None);
    // The list starts with a leftover entry to show that SplitText replaces what it is given
    // instead of appending.
    QStringList list{u"left over"_s};
    QCOMPARE(f->SplitText(u";"_s, text, list), complete);
    QCOMPARE(list, parts);
}

// A main of its own instead of QTEST_MAIN, because the window is to run under
// Platform::Application. It must exist before any widget is created.
int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    TestAttachments test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_attachments.moc"
