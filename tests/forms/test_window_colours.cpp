// The declaration window's fixed colours come from one table by the role that its design gives
// each shaded cell, caption, rule, frame, marker and unit label. A drawn part that the designer
// added without a role, or with a role the table does not know, would show in the style's plain
// colours; so would any of them if the table were not handed out once the design is built.
#include "forms/WindowColours.h"
#include "testing/WindowFixture.h"

#include <QFrame>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The widgets of the form body that paint only colours and text: labels and plain frames (the
// inputs and panels are classes of their own and colour themselves).
QList<QWidget*> DrawnParts(TfrmMain& window)
{
    QList<QWidget*> parts;
    auto* body = window.findChild<QWidget*>(u"dxDNScrollBox1Contents"_s);
    for (QWidget* widget : body->findChildren<QWidget*>()) {
        const QMetaObject* kind = widget->metaObject();
        if (kind == &QLabel::staticMetaObject || kind == &QFrame::staticMetaObject) {
            parts.append(widget);
        }
    }
    return parts;
}

QString RoleOf(const QWidget* widget)
{
    return widget->property(WindowColours::RoleProperty).toString();
}

} // namespace

class WindowColoursTest : public QObject
{
    Q_OBJECT

private slots:
    void everyDrawnPartHasAKnownRole();
    void everyRoleGetsItsLook();
};

// Each label and frame of the body carries a role of the table; a "*" is a marker and a
// bracketed unit such as "（万元）" a unit, whatever the designer called them.
void WindowColoursTest::everyDrawnPartHasAKnownRole()
{
    WindowFixture window;
    const QList<QWidget*> parts = DrawnParts(window.w());
    QVERIFY(!parts.isEmpty());
    const QRegularExpression unitText(u"^（.+）$"_s);
    for (const QWidget* part : parts) {
        const QString role = RoleOf(part);
        const QByteArray where = part->objectName().toUtf8() + " (role \"" + role.toUtf8() + "\")";
        QVERIFY2(WindowColours::FindLook(role) != nullptr, where.constData());
        if (const auto* label = qobject_cast<const QLabel*>(part)) {
            if (label->text() == u"*"_s) {
                QVERIFY2(role == u"marker"_s, where.constData());
            } else if (unitText.match(label->text()).hasMatch()) {
                QVERIFY2(role == u"unit"_s, where.constData());
            }
        }
    }
}

// Once the window is built, every widget with a role has its look's colours in all colour groups
// and fills its background where the look says so.
void WindowColoursTest::everyRoleGetsItsLook()
{
    WindowFixture window;
    int reached = 0; // widgets with a role
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        const WindowColours::Look* look = WindowColours::FindLook(RoleOf(widget));
        if (look == nullptr) {
            continue;
        }
        ++reached;
        const QByteArray where = widget->objectName().toUtf8();
        QVERIFY2(widget->autoFillBackground() == look->fill, where.constData());
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
            if (look->background != WindowColours::Inherited) {
                QVERIFY2(widget->palette().color(group, QPalette::Window).rgb() == look->background,
                         where.constData());
            }
            if (look->text != WindowColours::Inherited) {
                QVERIFY2(widget->palette().color(group, QPalette::WindowText).rgb() == look->text,
                         where.constData());
            }
        }
    }
    QVERIFY(reached > 0);
}

QTEST_MAIN(WindowColoursTest)
#include "test_window_colours.moc"
