// The attachment rows: adding rows, browsing for files, and how the chosen paths line up with
// the rows.
#include "testing/WindowFixture.h"

#include "platform/FlatEdit.h"

#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using Platform::DialogRequest;

namespace {

QPushButton* browseButton(TfrmMain& w, int row)
{
    return w.panTop->findChild<QPushButton*>(row == 0 ? u"btnLl"_s : u"btnLl"_s + QString::number(row));
}

QLineEdit* attachEdit(TfrmMain& w, int row)
{
    return w.panTop->findChild<QLineEdit*>(row == 0 ? u"edtAttach"_s : u"edtAttach"_s + QString::number(row));
}

// Clicks the browse button of `row` and answers the file dialog with `path`.
void browse(WindowFixture& f, int row, const std::optional<QString>& path)
{
    QPushButton* button = browseButton(f.w(), row);
    QVERIFY(button);
    f.dialogs.answerOpen(path);
    QTest::mouseClick(button, Qt::LeftButton);
}

void addRows(WindowFixture& f, int count)
{
    for (int i = 0; i < count; ++i)
        QVERIFY(f->AddAttachmentRow(QString()));
}

} // namespace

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
    void addRow_placesRowBelowTheLast();
    void addRow_joinsEndOfTabOrder();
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

    QTest::newRow("row 0 twice") << 0 << QList<int>{0, 0} << QList<int>{1};
    QTest::newRow("rows in order") << 2 << QList<int>{0, 1, 2} << QList<int>{0, 1, 2};
    QTest::newRow("row 2 before row 1") << 2 << QList<int>{0, 2} << QList<int>{0, -1, 1};
    QTest::newRow("row 1 filled in later") << 2 << QList<int>{0, 2, 1} << QList<int>{0, 2, 1};
    QTest::newRow("row 2 alone") << 2 << QList<int>{2} << QList<int>{-1, -1, 0};
    QTest::newRow("row 1 again") << 2 << QList<int>{1, 0, 1} << QList<int>{1, 2};
}

void TestAttachments::browse_entriesFollowRows()
{
    QFETCH(int, addedRows);
    QFETCH(QList<int>, browsed);
    QFETCH(QList<int>, entries);

    WindowFixture f;
    addRows(f, addedRows);
    const auto file = [](int i) -> QString { return u"/home/user/文件"_s + QString::number(i) + u".doc"_s; };
    for (int i = 0; i < browsed.size(); ++i)
        browse(f, browsed.at(i), file(i));

    QStringList expected;
    for (int i : entries)
        expected << (i < 0 ? QString() : file(i));
    QCOMPARE(f->AttachmentPaths(), expected);
    for (int row = 0; row <= addedRows; ++row) {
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
    for (int row : {0, 1, 2, 11})
        QCOMPARE(attachEdit(f.w(), row)->text(), QString());
    QCOMPARE(f->AttachmentPaths().size(), 13);
    QCOMPARE(f->AttachmentPaths().at(12), u"/tmp/twelve.txt"_s);
}

void TestAttachments::addRow_placesRowBelowTheLast()
{
    WindowFixture f;
    QVERIFY(f->AddAttachmentRow(u"第一.doc"_s));
    QVERIFY(f->AddAttachmentRow(u"第二.doc"_s));
    QCOMPARE(f->AttachmentRowCount(), 3);

    for (int row = 1; row <= 2; ++row) {
        auto* edit = qobject_cast<Platform::FlatEdit*>(attachEdit(f.w(), row));
        QPushButton* button = browseButton(f.w(), row);
        QVERIFY(edit);
        QVERIFY(button);
        QCOMPARE(edit->parentWidget(), f->panTop);
        QCOMPARE(button->parentWidget(), f->panTop);
        QVERIFY(edit->isVisible());
        QVERIFY(button->isVisible());
        const QRect editAbove = attachEdit(f.w(), row - 1)->geometry();
        const QRect buttonAbove = browseButton(f.w(), row - 1)->geometry();
        QCOMPARE(edit->geometry(), QRect(editAbove.x(), editAbove.bottom() + 1 + 8, editAbove.width(), 19));
        QCOMPARE(button->geometry(),
                 QRect(buttonAbove.x(), buttonAbove.bottom() + 1 + 5, buttonAbove.width(), 21));
        QCOMPARE(button->text(), f->btnLl->text());
    }
    QCOMPARE(attachEdit(f.w(), 1)->text(), u"第一.doc"_s);
    QCOMPARE(attachEdit(f.w(), 2)->text(), u"第二.doc"_s);

    // An added row's button browses for its own row.
    browse(f, 2, u"/tmp/x.txt"_s);
    QCOMPARE(attachEdit(f.w(), 2)->text(), u"x.txt"_s);
    QVERIFY(f.dialogs.unexpected().isEmpty());
}

void TestAttachments::addRow_joinsEndOfTabOrder()
{
    WindowFixture f;
    QWidget* formerNext = f->edtFinishTime->nextInFocusChain();
    addRows(f, 2);
    QCOMPARE(f->edtFinishTime->nextInFocusChain(), attachEdit(f.w(), 1));
    QCOMPARE(attachEdit(f.w(), 1)->nextInFocusChain(), browseButton(f.w(), 1));
    QCOMPARE(browseButton(f.w(), 1)->nextInFocusChain(), attachEdit(f.w(), 2));
    QCOMPARE(attachEdit(f.w(), 2)->nextInFocusChain(), browseButton(f.w(), 2));
    QCOMPARE(browseButton(f.w(), 2)->nextInFocusChain(), formerNext);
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

    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(f->dxButton1, Qt::LeftButton);

    QCOMPARE(f->AttachmentRowCount(), 4);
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
    delete attachEdit(f.w(), 1);
    f.dialogs.answerMessage(Platform::MsgResult::Ok);

    QVERIFY(!f->AddAttachmentRow(u"a.doc"_s));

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
    QCOMPARE(f->AttachmentPaths(), (QStringList{u"/tmp/a.doc"_s, u"/tmp/b.doc"_s}));
}

void TestAttachments::splitText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("parts");
    QTest::addColumn<bool>("complete");

    QTest::newRow("empty") << QString() << QStringList{QString()} << false;
    QTest::newRow("one name") << u"a.doc"_s << QStringList{u"a.doc"_s} << true;
    QTest::newRow("three names") << u"a.doc; b.doc ;c.doc"_s
                                 << QStringList{u"a.doc"_s, u"b.doc"_s, u"c.doc"_s} << true;
    QTest::newRow("empty row 0") << u";b.doc"_s << QStringList{QString(), u"b.doc"_s} << false;
}

void TestAttachments::splitText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, parts);
    QFETCH(bool, complete);

    WindowFixture f(WindowFixture::Template::None);
    QStringList list{u"left over"_s};
    QCOMPARE(f->SplitText(u";"_s, text, list), complete);
    QCOMPARE(list, parts);
}

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    TestAttachments test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_attachments.moc"
