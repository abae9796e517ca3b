// Adding a line to the end of a file that is kept: a log, the laboratory's list of the chain's
// anchors. What the file held stays as it was, whatever happens; the line is on the disk when the
// call returns.
#pragma once

#include <string>
#include <string_view>

#include "files/Output.h"

namespace files {

// Appends bytes to the regular file at path (made, readable by its owner and group, when there is
// none) and syncs it, and the folder when the file was made. Never truncates nor replaces the
// file. Throws OutputError naming the path with the system's reason when it cannot ("No space left
// on device"), or when path is not a regular file (a folder, a FIFO, a device).
void AppendToFile(const std::string& path, std::string_view bytes);

}  // namespace files
