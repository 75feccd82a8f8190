#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <memory>

class QFrame;
class QPushButton;
class QTreeView;
class ListFileLines;
namespace Platform {
class HeaderBanner;
}
namespace Ui {
class frmListFile;
}

// The saved-file chooser: a modal dialog listing the lines of a list file. All the logic is in
// ChooseSavedFile; the dialog itself only carries its design and the few key and button rules
// that a plain QDialog would get wrong.
class TfrmListFile : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmListFile(QWidget* parent = nullptr);
    ~TfrmListFile() override;

    // The controls of the design (UnitListFile.ui), by their design names.
    Platform::HeaderBanner* hedSubjectInfo = nullptr;
    QTreeView* lvwList = nullptr; // shows Lines
    ListFileLines* Lines = nullptr; // the lines listed
    QFrame* Shape1 = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

    // The caption of the selected item; a null string while no item is selected.
    QString SelectedCaption() const;
    // The items listed, by row: their number and captions, and selecting one as a click does.
    int ItemCount() const;
    QString ItemCaption(int row) const;
    void SelectItem(int row);
    // The list file the lines come from: Delete takes a missing entry out of it.
    void SetListPath(const QString& path) { m_listPath = path; }
    // Takes the selected entry out of the list file and the dialog when its file is gone (Delete).
    // False when nothing was removed.
    bool RemoveSelectedMissing();

protected:
    // Escape, Enter and Return have no dialog-wide meaning here; QDialog would reject on Escape and
    // press a default button on Enter. Enter on a focused button presses that button.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void btnOKClick();

    std::unique_ptr<Ui::frmListFile> m_ui;
    QString m_listPath;
};

// Reads the list file at `Path` (one entry per line), lists its non-blank lines in the chooser
// with `Comment` in the banner, and returns true with `Path` set to the line chosen, exactly as
// read, when the user selects one and presses OK. False, with `Path` unchanged, when the file
// has no lines (after telling the user) or the dialog ends any other way.
// A list file that cannot be read throws Failure naming the file and the reason.
bool ChooseSavedFile(const QString& Comment, QString& Path);

// Where the list of saved declarations (SavePath.txt) lives: beside the executable. The save
// adds to it, the load offers its lines.
QString SavedFileListPath();
