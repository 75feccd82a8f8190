// A process of its own for what a test cannot do inside itself:
//   robustness_helper load FILE
//       loads FILE into a record store and prints the result, the time taken and the peak
//       resident size, so that a test can bound the memory of one load;
//   robustness_helper save EXEFOLDER TARGETDIR MARKER [ATTACHMENT...]
//       hosts the declaration window headless over EXEFOLDER with a fixed clock, fills a valid
//       declaration marked MARKER, attaches the files, answers the save dialog with a file in
//       TARGETDIR and saves; prints "ready" just before the save starts, so that a test can kill it
//       at an instant of its choosing during the save, and "saved" with the messages after it.
//   robustness_helper type EXEFOLDER DATAFOLDER
//       hosts the declaration window headless over EXEFOLDER with DATAFOLDER as the user's data
//       folder (its drafts in DATAFOLDER/robustness_helper/drafts),
//       answers a start-up question with yes and prints "restored N" (the marker N found in the
//       window) or "fresh", then types on without end: every few milliseconds the marker in the
//       memo keyTechnic grows by one. Each time it sees a new marker in its draft it prints
//       "drafted N", so that a test killing it knows the last draft write that had completed.
//       With ROBUSTNESS_RUN_AS_UID set, the helper (started as root) first becomes that user, so
//       that folder permissions apply to it.
#include "support/HostedWindow.h"
#include "platform/ApplicationTesting.h"
#include "support/Robust.h"

#include "drafts/Drafts.h"
#include "platform/Application.h"
#include "record_store/UnitXML.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

void say(const QString& line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

int load(const QString& file)
{
    QElapsedTimer timer;
    timer.start();
    TOperateXML store;
    const bool loaded = store.LoadFromFile(file);
    say(u"result="_s + (loaded ? u"loaded"_s : u"refused"_s));
    say(u"records="_s + QString::number(store.Records().Count()));
    say(u"milliseconds="_s + QString::number(timer.elapsed()));
    say(u"peak_rss_kib="_s + QString::number(Robust::PeakRssKiB()));
    say(u"error="_s + store.LastError().left(400));
    return 0;
}

int save(int argc, char** argv, const QStringList& args)
{
    if (qEnvironmentVariableIsSet("ROBUSTNESS_RUN_AS_UID")) {
#ifdef Q_OS_WIN
        say(u"cannot become another user on Windows"_s);
        return 4;
#else
        const auto id = static_cast<uid_t>(qEnvironmentVariableIntValue("ROBUSTNESS_RUN_AS_UID"));
        if (setgid(id) != 0 || setuid(id) != 0) {
            say(u"cannot become user "_s + QString::number(id));
            return 4;
        }
#endif
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Platform::Application app(argc, argv);
    const QString exeFolder = args.at(2);
    const QString target = args.at(3);
    const QString marker = args.at(4);
    Platform::SetClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 30, 45)); });

    HostedWindow window(exeFolder);
    if (const QString failed = Robust::FillValid(window.w(), marker); !failed.isEmpty()) {
        say(u"cannot fill "_s + failed);
        return 2;
    }
    window.attach(args.mid(5));
    window.dialogs.clear();
    window.dialogs.answerSave(target + u"/chosen.xml"_s);
    window.dialogs.answerMessage(Platform::MsgResult::Ok);
    say(u"ready"_s);
    window->tbnSaveClick();
    say(u"saved"_s);
    for (const QString& message : window.dialogs.messages())
        say(u"message="_s + QString(message).replace(u'\n', u' ').replace(u'\r', u' '));
    return window.dialogs.unexpected().isEmpty() ? 0 : 3;
}

// The marker in a text "标记 N ..."; -1 when there is none.
long long MarkerOf(const QString& text)
{
    if (!text.startsWith(u"标记 "_s))
        return -1;
    bool ok = false;
    const long long n = text.mid(3).section(u'\n', 0, 0).toLongLong(&ok);
    return ok ? n : -1;
}

int type(int argc, char** argv, const QStringList& args)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    Platform::Application app(argc, argv);
    HostedWindow window(args.at(2), args.at(3));
    const QString drafts = Drafts::Folder();
    window.dialogs.answerMessage(Platform::MsgResult::Yes);
    // The start-up question comes once the window shows; without a draft, none comes.
    QElapsedTimer waited;
    waited.start();
    while (window.dialogs.requests().isEmpty() && waited.elapsed() < 500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const bool offered = !window.dialogs.requests().isEmpty();
    long long marker = MarkerOf(window->meKeyTechnic->text());
    say(offered ? u"restored "_s + QString::number(marker) : u"fresh"_s);
    for (const QString& message : window.dialogs.messages().mid(1))
        say(u"message="_s + QString(message).replace(u'\n', u' '));
    if (!offered)
        Robust::FillValid(window.w(), u"x"_s);

    // Long memos, so that a draft is a full declaration.
    const QString filler = QString(900, u'填');
    long long drafted = -1;
    QTimer typing;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        ++marker;
        window->meKeyTechnic->setText(u"标记 "_s + QString::number(marker) + u'\n' + filler);
        window->edtItemTakeDept->setText(u"单位"_s + QString::number(marker % 1000));
        // What the last completed draft write holds.
        for (const QString& name : QDir(drafts).entryList({u"*.xml"_s}, QDir::Files)) {
            TOperateXML store;
            if (!store.LoadFromFile(drafts + u'/' + name))
                continue;
            const long long n = MarkerOf(store.GetValue(u"keyTechnic"_s));
            if (n > drafted) {
                drafted = n;
                say(u"drafted "_s + QString::number(n));
            }
        }
    });
    typing.start(15);
    return app.exec();
}

} // namespace

int main(int argc, char** argv)
{
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    if (args.size() == 3 && args.at(1) == u"load")
        return load(args.at(2));
    if (args.size() >= 5 && args.at(1) == u"save")
        return save(argc, argv, args);
    if (args.size() == 4 && args.at(1) == u"type")
        return type(argc, argv, args);
    std::fputs("usage: robustness_helper load FILE | save EXEFOLDER TARGETDIR MARKER [ATTACHMENT...] | "
               "type EXEFOLDER DRAFTSFOLDER\n",
               stderr);
    return 64;
}
