// The record reader of the lists. (Placeholder from the lead: the reader's owner replaces this
// file, keeping apri_elenco, which tool/tavo.cpp calls for "dir.txt".)
#pragma once

#include "console/textfile.h"

namespace tavo {

// Opens a list for reading, past a UTF-8 byte order mark; false when it cannot be opened.
bool apri_elenco(console::TextReader& elenco, const char* nome);

}  // namespace tavo
