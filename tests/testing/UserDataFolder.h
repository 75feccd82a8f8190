#pragma once

#include "storage/AppLocationsTesting.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Points the user's data folder (and the drafts with it) at `folder` while it lives, as a user's
// environment would: XDG_DATA_HOME, which the program's data location follows on Linux (for this
// process and those a test starts); on Windows, whose data folder follows no variable, this
// process's folder directly. The earlier setting comes back after. Drafts::Folder() then names the drafts folder of this process.
class UserDataFolder
{
public:
    explicit UserDataFolder(const QString& folder)
        : m_hadValue(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_before(qgetenv("XDG_DATA_HOME"))
    {
        qputenv("XDG_DATA_HOME", folder.toLocal8Bit());
#ifdef Q_OS_WIN
        AppLocations::SetUserDataFolderForTesting(folder);
#endif
    }
    ~UserDataFolder()
    {
#ifdef Q_OS_WIN
        AppLocations::SetUserDataFolderForTesting(QString());
#endif
        if (m_hadValue)
            qputenv("XDG_DATA_HOME", m_before);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    UserDataFolder(const UserDataFolder&) = delete;
    UserDataFolder& operator=(const UserDataFolder&) = delete;

private:
    bool m_hadValue;
    QByteArray m_before;
};
