#pragma once
// Where a catalogue tool may put the file it writes. The tools write a new
// file beside the target and rename it over the target, which replaces
// whatever has that name; so the target must be a regular file or nothing.
// A symbolic link is written through, as the settings store does: the file
// it leads to (through any number of links, relative ones from the folder
// of each link) is the one replaced, and the link stays a link.

#include <string>

namespace belvane::data::tools {

// The file to replace for `path`: `path` itself, or the file its links lead
// to. Raises error 3709 ("Catalogue <path>: ...", saying what to do) when
// that is a folder, a device, a pipe or a socket, or when a link leads to
// nothing or round in circles.
std::string CatalogueFileTarget(const std::string& path);

// Refuses (error 3709, naming `path`) when something other than a regular
// file is at `file` now: a file written beside the catalogue is about to be
// renamed over it.
void CheckStillReplaceable(const std::string& path, const std::string& file);

// Removes `file` when it is a regular file a tool left behind (nothing when
// it is missing); refuses (error 3709, naming `path`) anything else there,
// which no tool of ours makes: a link, a folder, a device, a pipe.
void RemoveLeftover(const std::string& path, const std::string& file);

} // namespace belvane::data::tools
