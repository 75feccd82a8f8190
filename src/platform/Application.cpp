#include "platform/Application.h"

#include "platform/ApplicationTesting.h"
#include "platform/Dialogs.h"
#include "storage/AppLocations.h"
#include "text_rules/Failure.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFont>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QTranslator>
#include <QWidget>
#include <exception>

using namespace Qt::StringLiterals;

namespace Platform {

namespace {

// Runs `call`; a Failure or a standard exception that leaves it goes to the error report.
// Returns false when one did.
template <typename Call> bool Guarded(Call&& call)
{
    try {
        call();
        return true;
    } catch (const Failure& failure) {
        Dialogs().errorReport(failure.message());
    } catch (const std::exception& error) {
        Dialogs().errorReport(QString::fromUtf8(error.what()));
    }
    return false;
}

std::function<QDateTime()> g_clock;

// The first of `candidates` that is installed, else any family that writes Simplified Chinese.
QString InstalledFamily(const QStringList& candidates)
{
    const QStringList installed = QFontDatabase::families();
    for (const QString& family : candidates) {
        if (installed.contains(family, Qt::CaseInsensitive))
            return family;
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    return chinese.isEmpty() ? QString() : chinese.constFirst();
}

// A top-level window made from a plain QWidget (the program's own windows) is announced to
// assistive tools as a window: Qt gives such a widget the role of an anonymous filler, under which
// a screen reader neither names the window nor finds it among the application's frames.
QAccessibleInterface* PlainWindowAccessible(const QString& className, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    if (!widget || !widget->isWindow() || widget->windowType() != Qt::Window)
        return nullptr;
    // Asked once per class of the widget, most derived first: answer for the most derived one only,
    // and only when the first Qt class it derives from is QWidget itself.
    if (className != QLatin1StringView(widget->metaObject()->className()))
        return nullptr;
    const QMetaObject* meta = widget->metaObject();
    while (meta && !QLatin1StringView(meta->className()).startsWith(QLatin1Char('Q')))
        meta = meta->superClass();
    if (!meta || QLatin1StringView(meta->className()) != QLatin1StringView("QWidget"))
        return nullptr;
    return new QAccessibleWidget(widget, QAccessible::Window);
}

} // namespace

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    QAccessible::installFactory(PlainWindowAccessible);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool result = false;
    if (!Guarded([&] { result = QApplication::notify(receiver, event); }))
        return false;
    return result;
}

void RunGuarded(const std::function<void()>& handler)
{
    Guarded([&] { handler(); });
}

void InstallChineseTranslations()
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    // Only the texts of the platform follow this locale: the program's number and date texts are
    // written by its own rules, independent of any locale.
    QLocale::setDefault(chinese);
    auto* translator = new QTranslator(qApp);
    if (translator->load(chinese, u"qtbase"_s, u"_"_s, QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

void InstallFontSubstitutes()
{
    const QString serif = InstalledFamily({u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
    const QString sans = InstalledFamily({u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s});
    // The design's Song and Kai faces have serifs; the sans face stands in for the dialog font.
    const struct
    {
        QString design;
        QString first;
        QString second;
    } substitutes[] = {
        {u"宋体"_s, serif, sans},  {u"SimSun"_s, serif, sans},        {u"楷体_GB2312"_s, serif, sans},
        {u"KaiTi"_s, serif, sans}, {u"MS Sans Serif"_s, sans, serif},
    };
    for (const auto& substitute : substitutes) {
        QStringList families;
        for (const QString& family : {substitute.first, substitute.second}) {
            if (!family.isEmpty() && !families.contains(family))
                families.append(family);
        }
        if (!families.isEmpty())
            QFont::insertSubstitutions(substitute.design, families);
    }
}

QDateTime Now()
{
    return g_clock ? g_clock() : QDateTime::currentDateTime();
}

void SetClockForTesting(std::function<QDateTime()> clock)
{
    g_clock = std::move(clock);
}

} // namespace Platform
