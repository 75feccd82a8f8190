/*
 * Hosts one declaration window for a test: the executable folder is redirected and given a
 * template before the window is built, and stays redirected until the window is gone.
 */
#include "HostedWindow.h"

#include "platform/Application.h"
#include "storage/AppLocations.h"
#include "storage/AppLocationsTesting.h"

#include <QFile>
#include <QPushButton>

using namespace Qt::StringLiterals;

HostedWindow::HostedWindow(const QString& folder, const QString& dataFolder)
    : m_userData(dataFolder.isEmpty() ? m_dataDir.path() : dataFolder),
      m_folder(folder.isEmpty() ? m_dir.path() + u'/' : folder)
{
    if (!m_folder.endsWith(u'/'))
        m_folder += u'/';
    // Set before the window exists, so that nothing it looks up while being built comes from the
    // real executable folder.
    AppLocations::SetExecutableFolderForTesting(m_folder);
    if (!QFile::exists(path(u"Quorvel.xml"_s)))
        QFile::copy(QStringLiteral(QUORVEL_SOURCE_DIR "/data/Quorvel.xml"), path(u"Quorvel.xml"_s));
    m_window = new TfrmMain;
    m_window->show();
}

HostedWindow::~HostedWindow()
{
    // Deleted here, while the temporary folders and `dialogs` still live; members go only after
    // this body.
    delete m_window.data();
    AppLocations::SetExecutableFolderForTesting({});
}

void HostedWindow::attach(const QStringList& files)
{
    for (qsizetype row = 0; row < files.size(); ++row) {
        QPushButton* browse = m_window->btnLl;
        if (row > 0) {
            m_window->dxButton1->click();
            browse = m_window->panTop->findChild<QPushButton*>(u"btnLl"_s + QString::number(row));
        }
        if (!browse)
            return;
        // The answer is queued before the click that asks for it. Three files go through btnLl,
        // btnLl1 and btnLl2.
        dialogs.answerOpen(files.at(row));
        browse->click();
    }
}
