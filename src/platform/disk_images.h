// Attaching and detaching disk images. Any thread may call these; they wait for the disk-image tool and do not log.
#pragma once

#include <string>

namespace miravel {

// On success `mountedPath` is where the contents are: `mountPoint`, or wherever the image was attached before, in which
// case `mountedByThisCall` is false. An empty image path or mount point is false, and so is a missing disk-image tool,
// which leaves the outputs as they were. A tool that is there but cannot run empties `mountedPath`.
bool utilMountDmgAtPath(const std::string& imagePath, const std::string& mountPoint, std::string& mountedPath,
                        bool browsable, bool& mountedByThisCall);
// Detaches a disk image and nothing else.
bool utilUnmountDmgAtPath(const std::string& mountedPath);

}  // namespace miravel
