/*
 * Drives the declaration window's controls by object name. applyChanges() takes each "name=value"
 * text in turn, finds the control and sets it according to its type; lists go through choose(),
 * which also runs the window's handler. apply() turns a returned name into a test failure. Changes
 * made before a failing one stay in place.
 */
#include "testing/Filling.h"

#include "platform/DatePicker.h"
#include "platform/FlatMemo.h"

#include <QDate>
#include <QLineEdit>
#include <QMap>
#include <QTest>

using namespace Qt::StringLiterals;

void choose(TfrmMain& w, QComboBox* list, int index)
{
    static const QMap<QString, void (TfrmMain::*)()> handlers = {
        {u"cbZxType"_s, &TfrmMain::cbZxTypeChange},
        {u"cbItemSort"_s, &TfrmMain::cbItemSortChange},
        {u"cbItemSort1"_s, &TfrmMain::cbItemSort1Change},
        {u"cbIndustry"_s, &TfrmMain::cbIndustryChange},
        {u"cbProjectState"_s, &TfrmMain::cbProjectStateChange},
        {u"cbProjectState1"_s, &TfrmMain::cbProjectState1Change},
        {u"cbItemAreaCity"_s, &TfrmMain::cbItemAreaCityChange},
    };
    list->setCurrentIndex(index);
    // A list without an entry gives a null pointer here, so only its selection is set.
    if (const auto handler = handlers.value(list->objectName()))
        (w.*handler)();
}

QString applyChanges(TfrmMain& w, const QStringList& changes)
{
    for (const QString& change : changes) {
        // Only the first '=' splits: "edName=a=b" gives the name "edName" and the value "a=b".
        const qsizetype cut = change.indexOf(u'=');
        const QString name = change.left(cut);
        const QString value = change.mid(cut + 1);
        // A name not found gives null, which fails each cast below and ends in returning the name.
        QWidget* control = w.findChild<QWidget*>(name);
        if (auto* edit = qobject_cast<QLineEdit*>(control))
            edit->setText(value);
        else if (auto* memo = qobject_cast<Platform::FlatMemo*>(control))
            memo->setText(value);
        else if (auto* picker = qobject_cast<Platform::DatePicker*>(control))
            picker->SetDate(QDate::fromString(value, Qt::ISODate));
        else if (auto* list = qobject_cast<QComboBox*>(control))
            choose(w, list, value.toInt());
        else
            return name;
    }
    return QString();
}

void apply(TfrmMain& w, const QStringList& changes)
{
    const QString failed = applyChanges(w, changes);
    QVERIFY2(failed.isEmpty(), qPrintable(u"no way to set "_s + failed));
}
