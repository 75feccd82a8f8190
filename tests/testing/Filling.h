#pragma once

#include "forms/UnitMain.h"

#include <QComboBox>
#include <QString>
#include <QStringList>

// Filling the declaration window in tests.

// Selects item `index` of `list` the way the user does: the selection, then the list's change
// handler (a selection set by the program alone raises none).
void choose(TfrmMain& w, QComboBox* list, int index);

// Applies "objectName=value" changes in their order: texts of edits and memos, item indexes of
// lists (as the user chooses them), and "dtpName=YYYY-MM-DD" dates of pickers (set as the program
// sets them, silently). Stops at the first control it finds no way to set and returns its name;
// returns an empty text when every change was made.
QString applyChanges(TfrmMain& w, const QStringList& changes);

// applyChanges as a check of the running test: a control that cannot be set fails it.
void apply(TfrmMain& w, const QStringList& changes);
