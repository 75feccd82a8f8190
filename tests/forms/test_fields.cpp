// The field table against the declaration window: every field's control exists with the widget of
// its kind on the field's section, the table's lists are the window's, its captions are the
// window's, and the start-up gives each input the limit the table names.
#include "testing/WindowFixture.h"

#include "declaration/DeclarationFields.h"
#include "platform/DatePicker.h"
#include "platform/EditableList.h"
#include "platform/FlatEdit.h"
#include "platform/FlatMemo.h"
#include "platform/SelectList.h"
#include "record_store/UnitXML.h"

#include <QLabel>
#include <QRegularExpression>
#include <QTest>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Declaration::Field;
using Declaration::FieldKind;
using Declaration::Page;

namespace {

QString LimitsTemplate()
{
    return QStringLiteral(QUORVEL_TEST_DATA "/limits.xml");
}

QString KindName(FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
        return u"text"_s;
    case FieldKind::Memo:
        return u"memo"_s;
    case FieldKind::Number:
        return u"number"_s;
    case FieldKind::ListItem:
        return u"list item"_s;
    case FieldKind::ListCode:
        return u"list code"_s;
    case FieldKind::Date:
        return u"date"_s;
    case FieldKind::AttachmentList:
        return u"attachment list"_s;
    }
    return {};
}

// Whether `control` is the widget that a field of `kind` needs.
bool IsWidgetOfKind(const QWidget* control, FieldKind kind)
{
    switch (kind) {
    case FieldKind::Text:
    case FieldKind::Number:
    case FieldKind::AttachmentList:
        return qobject_cast<const Platform::FlatEdit*>(control) != nullptr;
    case FieldKind::Memo:
        return qobject_cast<const Platform::FlatMemo*>(control) != nullptr;
    case FieldKind::ListItem:
        return qobject_cast<const Platform::SelectList*>(control) ||
               qobject_cast<const Platform::EditableList*>(control);
    case FieldKind::ListCode:
        return qobject_cast<const Platform::SelectList*>(control) != nullptr;
    case FieldKind::Date:
        return qobject_cast<const Platform::DatePicker*>(control) != nullptr;
    }
    return false;
}

// The sections a field of `page` stands in.
QList<const QWidget*> SectionsOf(TfrmMain& w, Page page)
{
    switch (page) {
    case Page::Common:
        return {w.panTop, w.FlatPanel1};
    case Page::PointSource:
        return {w.Notebook1Page0};
    case Page::PublicWelfare:
        return {w.Notebook1Page1};
    }
    return {};
}

// A caption label's text as the table gives it: without blanks and without its colon.
QString BareCaption(QString text)
{
    static const QRegularExpression padding(u"[\\s：:]"_s);
    return text.remove(padding);
}

int MaxBytesOf(const QWidget* control)
{
    if (const auto* edit = qobject_cast<const Platform::FlatEdit*>(control))
        return edit->maxByteLength();
    if (const auto* memo = qobject_cast<const Platform::FlatMemo*>(control))
        return memo->maxByteLength();
    return -1;
}

// One row per field for which `wanted` holds, named after its control.
void AddRowPerField(const std::function<bool(const Field&)>& wanted = {})
{
    QTest::addColumn<int>("index");
    int index = 0;
    for (const Field& field : Declaration::Fields()) {
        if (!wanted || wanted(field))
            QTest::newRow(qPrintable(QString::fromUtf16(field.control))) << index;
        ++index;
    }
}

bool HasListOfItsOwn(const Field& field)
{
    return field.list != Declaration::ListId::None && field.list != Declaration::ListId::Region;
}

// Captions that the window shows only as part of another field's, or not at all.
bool HasCaptionInWindow(const Field& field)
{
    const QString caption = QString::fromUtf16(field.caption);
    const QString control = QString::fromUtf16(field.control);
    return !caption.endsWith(u"（其他）"_s) && !control.startsWith(u"cbItemSort"_s) &&
           control != u"cbTableType"_s;
}

const Field& FieldAt(int index)
{
    return Declaration::Fields()[std::size_t(index)];
}

} // namespace

class TestFields : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase() { m_window.reset(); }
    void controlOfItsKindOnItsSection_data() { AddRowPerField(); }
    void controlOfItsKindOnItsSection();
    void listItemsAreTheWindows_data() { AddRowPerField(HasListOfItsOwn); }
    void listItemsAreTheWindows();
    void captionStandsOnItsSection_data() { AddRowPerField(HasCaptionInWindow); }
    void captionStandsOnItsSection();
    void startUpGivesTheTablesLimit_data() { AddRowPerField(); }
    void startUpGivesTheTablesLimit();

private:
    // One window for all: each record of its template has a limit of its own, so that a limit
    // taken from the wrong record shows.
    std::unique_ptr<WindowFixture> m_window;
    TOperateXML m_limits;
};

void TestFields::initTestCase()
{
    QVERIFY(m_limits.LoadFromFile(LimitsTemplate()));
    m_window = std::make_unique<WindowFixture>(WindowFixture::Template::Project, LimitsTemplate());
}

void TestFields::controlOfItsKindOnItsSection()
{
    QFETCH(int, index);
    const Field& field = FieldAt(index);
    WindowFixture& f = *m_window;
    const QString name = QString::fromUtf16(field.control);
    const QList<QWidget*> found = f->findChildren<QWidget*>(name);
    QCOMPARE(found.size(), 1);
    QWidget* control = found.first();
    QVERIFY2(IsWidgetOfKind(control, field.kind), qPrintable(name + u" is no "_s + KindName(field.kind)));
    const QList<const QWidget*> sections = SectionsOf(f.w(), field.page);
    QVERIFY2(std::any_of(sections.cbegin(), sections.cend(),
                         [control](const QWidget* section) { return section->isAncestorOf(control); }),
             qPrintable(name + u" stands on another section"_s));
    if (field.kind == FieldKind::Date) {
        // The date text over the picker tells whether a date has been chosen.
        const auto* shown = f->findChild<Platform::FlatEdit*>(u"edt"_s + name.mid(3));
        QVERIFY2(shown && shown->isReadOnly() && shown->parentWidget() == control->parentWidget(),
                 qPrintable(name + u" has no date text beside it"_s));
    }
}

void TestFields::listItemsAreTheWindows()
{
    QFETCH(int, index);
    const Field& field = FieldAt(index);
    WindowFixture& f = *m_window;
    const auto* list = f->findChild<QComboBox*>(QString::fromUtf16(field.control));
    QVERIFY(list);
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    QCOMPARE(items, Declaration::ItemsOf(field.list));
}

void TestFields::captionStandsOnItsSection()
{
    QFETCH(int, index);
    const Field& field = FieldAt(index);
    const QString caption = QString::fromUtf16(field.caption);
    WindowFixture& f = *m_window;
    QStringList captions;
    for (const QWidget* section : SectionsOf(f.w(), field.page))
        for (const QLabel* label : section->findChildren<QLabel*>())
            captions << BareCaption(label->text());
    QVERIFY2(captions.contains(caption), qPrintable(caption));
}

void TestFields::startUpGivesTheTablesLimit()
{
    QFETCH(int, index);
    const Field& field = FieldAt(index);
    WindowFixture& f = *m_window;
    const QWidget* control = f->findChild<QWidget*>(QString::fromUtf16(field.control));
    QVERIFY(control);
    const int expected =
        field.limitRecord ? m_limits.GetMaxLength(QString::fromUtf16(field.limitRecord)) : field.fixedLimit;
    const int actual = MaxBytesOf(control);
    if (actual < 0) {
        QVERIFY2(expected == 0, "a control without a length limit has a limit in the table");
        return;
    }
    QCOMPARE(actual, expected);
}

int main(int argc, char** argv)
{
    Platform::Application app(argc, argv);
    TestFields test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_fields.moc"
