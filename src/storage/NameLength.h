#pragma once

#include <QString>

// How long one name in a folder may be. A file system takes a name of at most NAME_MAX bytes in
// its encoding (255 on the usual ones: some 85 Chinese characters in UTF-8), whatever the length of
// the whole path; a longer name is refused with "File name too long". Windows counts 255 UTF-16
// code units instead, and the "bytes" below are those units there.
namespace Storage {

// The most bytes a name of an entry of `directory` may take (the file system's own limit when it
// tells, NAME_MAX when it does not or the folder is not there yet).
int MaxNameBytes(const QString& directory);

// `stem` followed by `suffix`, with as much of the end of `stem` cut, between two characters as
// the user sees them, as makes the whole name take at most `maxBytes` bytes in the encoding of
// file names; the suffix is kept whole. A suffix too long by itself leaves no stem.
QString FitName(const QString& stem, const QString& suffix, int maxBytes);

// Whether `name` can name one entry of a folder on every system the declarations travel to, never a
// path of its own: not "." or "..", no "/" or "\\", and no control character (a line break above
// all would split the entry's line in the list of saved declarations).
bool IsOneName(const QString& name);
// `name` with each character that IsOneName refuses replaced by "_".
QString AsOneName(const QString& name);

} // namespace Storage
