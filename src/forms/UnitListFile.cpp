#include "forms/UnitListFile.h"
#include "ui_UnitListFile.h"

#include "forms/ListFileLines.h"
#include "platform/Application.h"
#include "platform/Dialogs.h"
#include "storage/AppLocations.h"
#include "storage/FileSystem.h"
#include "storage/SafeRead.h"
#include "storage/SavedFileList.h"
#include "text_rules/Failure.h"
#include "text_rules/TextRules.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QList>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QItemSelectionModel>
#include <QTreeView>

#include <memory>

#ifdef __GLIBC__
#endif

using namespace Qt::StringLiterals;

namespace {

QFont DesignFont(const QString& family, int pixels, bool bold = false)
{
    QFont font(family);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// Centres `dialog` over the window the user is working in (the declaration window), or over the
// screen when there is none.
void CentreOverActiveWindow(QDialog& dialog)
{
    QRect area;
    if (const QWidget* owner = QApplication::activeWindow(); owner && owner != &dialog)
        area = owner->frameGeometry();
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    if (area.isValid())
        dialog.move(area.center() - QPoint(dialog.width() / 2, dialog.height() / 2));
}

// Reads the list file at `path` into `lines` piece by piece, with the saved-files list's own checks
// and messages, keeping only the listed lines' bytes instead of a text per line: a list of a
// million paths then takes little more than its own size. Throws Failure with the list's message
// when it cannot be read.
void ReadListFile(const QString& path, ListFileLines& lines)
{
    lines.beginLines();
    const Storage::SavedFileList::Streamed read =
        Storage::SavedFileList(path).streamLines([&lines](QByteArrayView line) { lines.addLine(line); });
    lines.endLines();
    if (!read.ok)
        throw Failure(read.message);
}

// Hands the memory that a long list took back to the system once its dialog is gone: the C
// library keeps freed pages for reuse otherwise, and a list of a million lines leaves hundreds
// of megabytes with the program.
void ReturnFreedMemory()
{
    Storage::System::ReturnFreedMemory();
}

} // namespace

TfrmListFile::TfrmListFile(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::frmListFile>())
{
    m_ui->setupUi(this);
    hedSubjectInfo = m_ui->hedSubjectInfo;
    lvwList = m_ui->lvwList;
    Lines = new ListFileLines(this);
    lvwList->setModel(Lines);
    Shape1 = m_ui->Shape1;
    btnOK = m_ui->btnOK;
    btnCancel = m_ui->btnCancel;
    // A fixed dialog frame: close box, no minimise, maximise or context help.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(385, 242);
    setFont(DesignFont(u"MS Sans Serif"_s, 11));

    // The system window colour is the colour of a window's content area (white on most systems),
    // which Qt calls Base; Window is the grey of dialog faces.
    const QPalette system = QApplication::palette();
    QPalette background = palette();
    background.setColor(QPalette::Window, system.color(QPalette::Base));
    setPalette(background);
    setAutoFillBackground(true);

    hedSubjectInfo->setGradient(system.color(QPalette::Highlight), system.color(QPalette::Base));
    hedSubjectInfo->setPicture(style()->standardIcon(QStyle::SP_DirOpenIcon).pixmap(32, 32));
    hedSubjectInfo->setCaption(u"选择文件"_s);
    hedSubjectInfo->setCaptionFont(DesignFont(u"宋体"_s, 14, true));
    hedSubjectInfo->setCommentFont(DesignFont(u"宋体"_s, 14));
    hedSubjectInfo->setSymbolFont(DesignFont(u"Wingdings"_s, 35, true),
                                  system.color(QPalette::HighlightedText));

    QHeaderView* header = lvwList->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    lvwList->setColumnWidth(0, 300);
    lvwList->setTextElideMode(Qt::ElideMiddle);
    // The selection stays visible when the list loses the focus.
    QPalette list = lvwList->palette();
    for (const QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        list.setColor(QPalette::Inactive, role, list.color(QPalette::Active, role));
    lvwList->setPalette(list);

    btnOK->setAutoDefault(false);
    btnOK->setDefault(false);
    btnCancel->setAutoDefault(false);
    btnCancel->setDefault(false);
    setTabOrder(btnOK, btnCancel);
    setTabOrder(btnCancel, lvwList);
    btnOK->setFocus(Qt::OtherFocusReason);

    connect(btnOK, &QPushButton::clicked, this, &TfrmListFile::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmListFile::~TfrmListFile() = default;

QString TfrmListFile::SelectedCaption() const
{
    const QModelIndexList selected = lvwList->selectionModel()->selectedRows();
    return selected.isEmpty() ? QString() : Lines->line(selected.first().row());
}

int TfrmListFile::ItemCount() const
{
    return Lines->rowCount();
}

QString TfrmListFile::ItemCaption(int row) const
{
    return Lines->line(row);
}

void TfrmListFile::SelectItem(int row)
{
    const QModelIndex index = Lines->index(row, 0);
    if (!index.isValid())
        return;
    lvwList->selectionModel()->setCurrentIndex(
        index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

bool TfrmListFile::RemoveSelectedMissing()
{
    const QModelIndexList selected = lvwList->selectionModel()->selectedRows();
    if (selected.isEmpty() || m_listPath.isEmpty())
        return false;
    const int row = selected.first().row();
    if (!Lines->isMissing(row))
        return false;
    const QByteArray line = Lines->lineBytes(row);
    // Through the list's own unit, under its lock: a save of another window at the same time
    // waits, and a failure leaves the list as it was.
    const Storage::SavedFileList::Forgotten forgotten =
        Storage::SavedFileList(m_listPath).forget(Storage::TrimmedLine(line));
    if (!forgotten.ok) {
        Platform::WarningBox(forgotten.message);
        return false;
    }
    Lines->removeLinesLike(Storage::TrimmedLine(line));
    // The entry that moved up into its place is selected, so that Delete can go on.
    if (Lines->rowCount() > 0)
        SelectItem(std::min(row, Lines->rowCount() - 1));
    return true;
}

void TfrmListFile::btnOKClick()
{
    // OK is refused while no item is selected: the dialog stays open, since there is no line that
    // it could return, and the user can still pick one or cancel.
    if (!lvwList->selectionModel()->hasSelection())
        return;
    accept();
}

void TfrmListFile::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Enter:
    case Qt::Key_Return:
        // Enter presses the button that has the focus, as on any focused push button; elsewhere
        // (in the list) it does nothing, since neither button is the default one.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget());
            button && (button == btnOK || button == btnCancel) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier)
            button->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        return;
    case Qt::Key_Delete:
        if (event->modifiers() == Qt::NoModifier)
            (void)RemoveSelectedMissing();
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

QString SavedFileListPath()
{
    return AppLocations::SavedListPath();
}

bool ChooseSavedFile(const QString& Comment, QString& Path)
{
    QString chosen;
    {
        auto dialog = std::make_unique<TfrmListFile>();
        dialog->hedSubjectInfo->setCommentLines({Comment});
        dialog->SetListPath(Path);
        // Every non-blank line, each exactly as read; blank ones are skipped. A list that cannot be
        // read, or has no lines at all, shows no dialog.
        ReadListFile(Path, *dialog->Lines);
        if (!dialog->Lines->hasLines()) {
            Platform::InfoBox(u"没有需要选择的文件！"_s);
            return false;
        }
        dialog->lvwList->clearSelection();
        dialog->lvwList->setCurrentIndex(QModelIndex());

        CentreOverActiveWindow(*dialog);
        if (Platform::Dialogs().execModal(*dialog) == QDialog::Accepted)
            chosen = dialog->SelectedCaption();
    }
    ReturnFreedMemory();
    if (chosen.isNull())
        return false;
    Path = chosen;
    return true;
}
