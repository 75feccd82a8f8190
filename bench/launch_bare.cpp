// The floor of the start-up: a bare Qt program that shows one window with one edit, in the
// declaration window's design font and size, and ends itself after the window's first paint. It
// links Qt Widgets and nothing of the program, so that it is the start-up of a plain Qt program.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMetaObject>
#include <QStringList>
#include <QWidget>

#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// The program's font substitutes (Platform::InstallFontSubstitutes), the same families for the same
// design names, so that both programs load the same faces. Keep the two in step.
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

void InstallFontSubstitutes()
{
    const QString serif = InstalledFamily({u"Noto Serif CJK SC"_s, u"Noto Sans CJK SC"_s});
    const QString sans = InstalledFamily({u"Noto Sans CJK SC"_s, u"Noto Serif CJK SC"_s});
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

class QuitAfterFirstPaint : public QObject
{
public:
    explicit QuitAfterFirstPaint(QWidget* window) : m_window(window) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window) {
            m_done = true;
            // Once the paint has been handled: make sure the display has it, then end at once, so
            // that the time measured outside ends with the first paint and not with tear-down.
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    QGuiApplication::sync();
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget* m_window;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The same font set-up as the program, so that both pay for loading the same faces.
    InstallFontSubstitutes();
    QWidget window;
    QFont font(u"宋体"_s);
    font.setPixelSize(12);
    window.setFont(font);
    window.resize(947, 556);
    QLineEdit edit(&window);
    edit.setGeometry(171, 480, 606, 18);
    edit.setText(u"太湖流域水污染治理项目"_s); // drawn, so that the face is loaded as the program loads it
    QuitAfterFirstPaint quit(&window);
    window.show();
    return app.exec();
}
