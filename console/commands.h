// A small command interpreter of our own, in-process: drive letters mapped to host folders, one
// current drive and one current folder per drive, and the few commands the screen kit runs.
// It starts no shell and no program, and it refuses every other command line.
#pragma once

#include <string>
#include <string_view>

namespace console {

// Maps drive letter (A to Z, either case) to the host folder; the drive's current folder becomes
// its root. C: stands for "/" until mapped otherwise. False for a letter outside A to Z or a
// folder that is not an existing directory.
bool map_drive(char letter, const std::string& folder);

// Runs one command line in a fresh context and gives 0 when it did its job, 1 otherwise; a
// failed command leaves the drives and folders as they were. It knows:
//   "X:"                  makes drive X: current;
//   "cd\"                 to the root of the current drive;
//   "cd NAME"             into the folder NAME of the current folder, case as DOS ignores it;
//   "dir /b > NAME"       creates NAME, then writes into it the bare listing of the current
//                         folder, one name per line with CR LF: the names there before, in byte
//                         order, then NAME when it is new;
//   "del NAME"            deletes the file NAME of the current folder.
// NAME is one name of the current folder: no "\", "/", "." or "..". Command words are
// case-insensitive. After every command the process's working folder is the current folder of
// the current drive.
int run_command(std::string_view line);

// The current drive, as an upper-case letter.
char current_drive();

// The host path of the current folder of drive letter, or "" for a drive that is not mapped.
std::string drive_folder(char letter);

}  // namespace console
