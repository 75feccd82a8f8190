#pragma once

#include <QList>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>

class QLineEdit;
class QObject;
class QPushButton;
class QWidget;

namespace Platform {
class FlatEdit;
}

// The attachment rows of the declaration window: row 0 of the design (a file-name edit and its
// browse button) and the rows added below it, each an edit "edtAttach<n>" and a button "btnLl<n>"
// in the rows' panel; the file chosen for each row (entry n for row n); and the panel's growth by
// one row step per added row, with its caption column and the sections below it.
//
// The added rows stand in the panel in groups of at most RowsPerGroup rows, and the groups in
// blocks of at most GroupsPerBlock groups: each group and each block is a transparent widget, just
// large enough for its rows, the groups inside the blocks and the blocks in the panel. To the
// window the rows are where they would be as the panel's own children: the panel finds them by
// name among its children (findChild searches the whole tree), they stand at the same place in the
// panel's coordinates, and they follow each other at the end of the panel's tab order. The groups
// and blocks keep the work of showing and painting a row bounded: Qt compares a widget with its
// siblings, and each of its ancestors with theirs, when it is shown under the pointer and when it
// is painted, which with thousands of rows in the panel itself grows with the square of their
// number; with groups alone, with the number of groups.
class AttachmentRows
{
public:
    static constexpr int RowStep = 26; // growth of the panel per added row
    static constexpr int RowsPerGroup = 64; // added rows held by one group widget
    static constexpr int GroupsPerBlock = 16; // groups held by one block widget in the panel

    // The design's controls the rows live among.
    struct Design
    {
        QWidget* panel;          // panTop: parent of every row
        QWidget* captionColumn;  // Shape3: the shaded caption column, as high as the panel
        QWidget* scrollContents; // the scroll box's contents, whose layout stacks the sections
        QLineEdit* edit0;        // edtAttach
        QPushButton* button0;    // btnLl
        QWidget* tabPredecessor; // the control after which row 1 joins the panel's tab order
    };

    explicit AttachmentRows(const Design& design);

    // Called with the browse button clicked, row 0's or an added one's.
    std::function<void(QObject* button)> onBrowseClicked;

    // Rows on the window, row 0 included.
    int Count() const { return m_count; }
    // The files chosen for the rows, by row: full paths once browsed, the names as stored once
    // loaded.
    QStringList& Paths() { return m_paths; }
    const QStringList& Paths() const { return m_paths; }

    // The edit or the button of `row`; nullptr when there is no such row.
    QLineEdit* Edit(int row) const;
    QPushButton* Button(int row) const;

    // Adds a row below the last one with `text` in its edit; false after the error has been shown.
    bool Add(const QString& text);
    // Adds a row below the last one for each of `texts` and grows the panel once for all of them,
    // ending as if they had been added one by one; returns how many were added. A row that cannot
    // be added is reported and ends the adding.
    int AddAll(const QStringList& texts);

    // Lets the user choose the file of the row whose browse button is `button` (its name tells the
    // row); the row shows the file's name and its entry holds the full path.
    void Browse(const QObject* button);

    // Rebuilds the rows from a declaration: the rows added earlier go and the entries are emptied,
    // row 0 shows texts[0], a row is added for each further text, and paths[i] becomes the entry of
    // row i. False when a row could not be added (its error has been shown); the rows added before
    // it stay, with their entries. `loadedFolder` is the folder the entries' files were found in.
    bool Refill(const QStringList& texts, const QStringList& paths, const QString& loadedFolder = QString());

    // The folder of the declaration that filled the entry of `row`, while the entry is still the
    // one the load gave it; empty for a file the user chose. A loaded file may only be taken from
    // inside that folder: the folder came from elsewhere, and its names may be links to anything.
    QString LoadedFolderOf(int row) const;
    // What LoadedFolderOf reads, for a draft to keep and give back: the entries as the last load
    // made them (empty for a row whose file the user chose) and the folder they were found in.
    QStringList LoadedPaths() const { return m_loadedPaths; }
    QString LoadedFolder() const { return m_loadedFolder; }
    void SetLoaded(const QStringList& loadedPaths, const QString& loadedFolder);

    // Removes the rows added since start-up, leaving row 0, and shrinks the panel back.
    void RemoveAdded();
    // The state of a start-up: one row, no entries. Rows added earlier are removed.
    void Reset();

    // Where `control` of a row stands in the rows' panel: its geometry in the panel's coordinates.
    QRect PlaceInPanel(const QWidget* control) const;

    // The name as the attachment value can carry it and a load can split it off again: each ";"
    // (the value's separator) replaced by "_", and no blanks or control characters at either end.
    static QString StorableName(const QString& name);
    static constexpr char16_t NameSeparatorStandIn = u'_';

private:
    // A ";" typed or brought into a row's edit becomes "_" (see StorableName).
    static void KeepOneName(QLineEdit* edit);
    // Grows (positive) or shrinks the panel by `rows` row steps and lays the sections out again.
    void GrowBy(int rows);
    // The group that holds added row `row` (1 and up), inside its block; a group or block made
    // for it (when its first row comes) is hidden and listed in `madeGroups` or `madeBlocks`.
    QWidget* GroupFor(int row, QList<QPointer<QWidget>>& madeGroups, QList<QPointer<QWidget>>& madeBlocks);
    // A new group or block in `parent`, hidden, named `name`.
    QWidget* MakeContainer(QWidget* parent, const QString& name);

    Design m_design;
    int m_count = 1;
    QStringList m_paths;
    QStringList m_loadedPaths; // the entries as the last load made them
    QString m_loadedFolder;
    // The controls of the rows added: row n at index n - 1. They also carry their names under the
    // panel; this list spares a search among the panel's children per look-up.
    struct Added
    {
        QPointer<Platform::FlatEdit> edit;
        QPointer<QPushButton> button;
    };
    QList<Added> m_added;
    // Group g holds rows g * RowsPerGroup + 1 to (g + 1) * RowsPerGroup; block b holds groups
    // b * GroupsPerBlock to (b + 1) * GroupsPerBlock - 1.
    QList<QPointer<QWidget>> m_groups;
    QList<QPointer<QWidget>> m_blocks;
    // The group or block made last, after which the next one joins the focus chain.
    QPointer<QWidget> m_lastContainer;
};
