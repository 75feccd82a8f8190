#pragma once

#include <QString>
#include <QStringView>

// How a declaration's record names compare and what a stored attachment name refers to. Every
// reader of declarations (the store, the field table, the window, the drafts, the paper and the
// summary table) takes these two rules from here, so that a file written by another program reads
// the same everywhere.
namespace TextRules {

// Record names match with only the ASCII capitals folded ("Drainage" is "drainage"); every other
// character must be equal as it is. Two names match exactly when their folded forms are equal.
// A name without capitals comes back as it is, without a copy.
QString FoldRecordName(const QString& name);
bool SameRecordName(QStringView a, QStringView b);

// The file an attachment name of "attach" refers to: its last component, so that a name can only
// ever refer to a file directly inside the declaration's folder. Names written by this program have
// no folder part; a name from elsewhere may use either separator. "." and ".." name no file: empty.
QString AttachmentFileName(QStringView stored);

} // namespace TextRules
