#pragma once

#include <string>

// Files and folders that the process makes for its own use (temporary outputs, intermediate
// files, work folders). Each is added once it exists and forgotten once it is removed or has
// become a result, so that an interrupted program can remove what it made and nothing else.
// Any thread.
namespace ScratchFiles {

// Creates the file exclusively for writing and adds it, with no clean-up coming between the two:
// its descriptor, or -1 with errno set (EEXIST where the name is taken).
int CreateFile(const std::string& path);
// Makes a folder from a mkdtemp pattern and adds it the same way: its path, or empty with errno
// set.
std::string CreateFolder(std::string pattern);
// Renames an added file and forgets it at once, so that the clean-up never finds the name after
// it has become the result (or, made anew, another's file): ::rename's result, errno set.
int Rename(const std::string& from, const std::string& to);
// Removes an added file or folder (with what it holds) and forgets it at once.
void Remove(const std::string& path);
// Removes every file and folder still added (folders with what they hold). For a program that
// is about to end on an interrupt: it returns holding the list, so nothing is added after it.
void RemoveAllAndHold();

} // namespace ScratchFiles
