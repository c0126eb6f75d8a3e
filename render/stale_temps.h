#pragma once
#include <string>

#include "render/output_folder.h"

namespace tools {

// Removes what runs of this tool that were killed (SIGKILL, the OOM killer, a power cut)
// left in folder under hidden names: each temporary of this tool's naming (temp_beside.h)
// that the user running it owns and whose lock no live run holds. A file goes; a frames
// folder's temporary goes if it holds only its marker and files frame_file accepts,
// and stays whole if anything else is in it; the folder made for an old frames folder
// goes if it is empty. Anything else stays as it is: other names, names that only
// look like these, entries of other owners, links, the temporaries of runs still
// writing, and whatever a commit's journal names (commit_journal.h), which only settling
// that journal puts in place or removes. Nothing is reported: what cannot be removed is left.
void remove_stale_temporaries(const std::string& folder, const OutputFolder::NameCheck& frame_file);

}  // namespace tools
