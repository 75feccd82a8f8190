// Pictures of the declaration window as the program starts it, to compare its look before and
// after a change of how the window is built: the screen's copy of the first paint, then each page
// of Notebook1 rendered whole (the form body below the visible part included).
//   window_shots OUT-FOLDER   writes first-paint.png, body-page0.png, body-page1.png
//   window_shots A B          compares the pictures of two such folders; exit status 1 on any
//                             difference, with the number of pixels that differ and where
#include "app/WindowStart.h"
#include "forms/UnitMain.h"
#include "platform/Application.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QImage>
#include <QMetaObject>
#include <QPixmap>
#include <QScreen>
#include <QTextStream>
#include <QWidget>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

const QStringList Pictures{u"first-paint.png"_s, u"body-page0.png"_s, u"body-page1.png"_s};

int Compare(const QString& before, const QString& after)
{
    int status = 0;
    for (const QString& name : Pictures) {
        const QImage a(QDir(before).filePath(name));
        const QImage b(QDir(after).filePath(name));
        if (a.isNull() || b.isNull() || a.size() != b.size()) {
            std::printf("%s: missing or of another size\n", qPrintable(name));
            status = 1;
            continue;
        }
        const QImage ca = a.convertToFormat(QImage::Format_RGB32);
        const QImage cb = b.convertToFormat(QImage::Format_RGB32);
        int differing = 0;
        QRect where;
        for (int y = 0; y < ca.height(); ++y) {
            for (int x = 0; x < ca.width(); ++x) {
                if (ca.pixel(x, y) != cb.pixel(x, y)) {
                    ++differing;
                    where |= QRect(x, y, 1, 1);
                }
            }
        }
        std::printf("%s: %d pixels differ", qPrintable(name), differing);
        if (differing)
            std::printf(" within (%d,%d) %dx%d", where.x(), where.y(), where.width(), where.height());
        std::printf("\n");
        status |= differing != 0;
    }
    return status;
}

// Takes the pictures once the window's first paint has been handled.
class ShotsAfterFirstPaint : public QObject
{
public:
    explicit ShotsAfterFirstPaint(QString folder) : m_folder(std::move(folder)) { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_done && event->type() == QEvent::Paint && watched->isWidgetType()) {
            m_done = true;
            QMetaObject::invokeMethod(this, [this] { Take(); }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    void Take()
    {
        auto* window = qobject_cast<TfrmMain*>(QApplication::topLevelWidgets().value(0));
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* form = qobject_cast<TfrmMain*>(top))
                window = form;
        }
        if (window == nullptr) {
            std::fprintf(stderr, "window_shots: no declaration window\n");
            QApplication::exit(2);
            return;
        }
        QGuiApplication::sync();
        window->screen()->grabWindow(window->winId()).save(QDir(m_folder).filePath(Pictures[0]));
        for (int page : {0, 1}) {
            window->Notebook1->setCurrentIndex(page);
            window->dxDNScrollBox1Contents->grab().save(QDir(m_folder).filePath(Pictures[page + 1]));
        }
        QApplication::exit(0);
    }

    QString m_folder;
    bool m_done = false;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3) {
        QCoreApplication app(argc, argv); // no display needed to compare
        return Compare(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]));
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_shots OUT-FOLDER | window_shots BEFORE AFTER\n");
        return 2;
    }
    Platform::Application app(argc, argv);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    ShotsAfterFirstPaint shots(folder);
    ShowDeclarationWindow();
    return app.exec();
}
