#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef QUORVEL_DATA_FROM_BIN
#define QUORVEL_DATA_FROM_BIN "../share/quorvel"
#endif
#ifndef QUORVEL_MODULES_FROM_BIN
#define QUORVEL_MODULES_FROM_BIN "../lib/quorvel"
#endif

using namespace Qt::StringLiterals;

namespace AppLocations {

namespace {

const QString TemplateName = u"Quorvel.xml"_s;
const QString ListName = u"SavePath.txt"_s;

QString g_executableFolder;
QString g_userDataFolder;

QString WithSlash(QString folder)
{
    if (!folder.isEmpty() && !folder.endsWith(u'/'))
        folder += u'/';
    return folder;
}

// The installed template, when the executable sits in an installation's bin folder.
QString InstalledTemplate()
{
    return QDir::cleanPath(ExecutableFolder() + QStringLiteral(QUORVEL_DATA_FROM_BIN) + u'/' + TemplateName);
}

// Installed: no template beside the executable, one in the installed data folder. A folder with
// neither is taken as portable, as it always was.
bool Installed()
{
    return !QFileInfo::exists(ExecutableFolder() + TemplateName) && QFileInfo::exists(InstalledTemplate());
}

// The list stays beside the executable in the portable layout when one is there already (even
// one that cannot be written: the user's earlier saves are listed in it, and a failed write names
// it) or when the folder takes new files.
bool ListBesideExecutable()
{
    if (Installed())
        return false;
    const QString folder = ExecutableFolder();
    return QFileInfo::exists(folder + ListName) || QFileInfo(folder).isWritable();
}

} // namespace

QString ExecutableFolder()
{
    if (!g_executableFolder.isEmpty())
        return g_executableFolder;
    return QCoreApplication::applicationDirPath() + u'/';
}

void SetExecutableFolderForTesting(const QString& folder)
{
    g_executableFolder = WithSlash(folder);
}

QString ModuleFolder()
{
    // Qt reads the executable's own file (/proc/self/exe, links resolved); without an application
    // object it cannot be asked, so the same file is read here.
    const QString program = QCoreApplication::instance()
        ? QCoreApplication::applicationFilePath()
        : QFileInfo(u"/proc/self/exe"_s).canonicalFilePath();
    if (program.isEmpty())
        return {};
    return WithSlash(QDir::cleanPath(QFileInfo(program).path() + u'/' + QStringLiteral(QUORVEL_MODULES_FROM_BIN)));
}

QString TemplatePath()
{
    return Installed() ? InstalledTemplate() : ExecutableFolder() + TemplateName;
}

QString UserDataFolder()
{
    if (!g_userDataFolder.isEmpty())
        return g_userDataFolder;
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
}

void SetUserDataFolderForTesting(const QString& folder)
{
    g_userDataFolder = folder.isEmpty() ? QString() : WithSlash(folder);
}

QString DraftsFolder()
{
    return UserDataFolder() + u"drafts/"_s;
}

QString SavedListPath()
{
    if (ListBesideExecutable())
        return ExecutableFolder() + ListName;
    const QString folder = UserDataFolder();
    QDir().mkpath(folder);
    return folder + ListName;
}

QString SaveDialogFolder()
{
    if (ListBesideExecutable())
        return ExecutableFolder();
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty() || !QFileInfo(documents).isDir())
        documents = QDir::homePath();
    return WithSlash(documents);
}

} // namespace AppLocations
