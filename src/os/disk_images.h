// The client of the disk-image tool (settings::imageTool). Each call runs the tool once and waits for it. An empty
// path fails before anything runs.
#pragma once

#include <string>

#include "os/result.h"

namespace miravel::os {

// Whether file managers may list the volume.
enum class Browse { No, Yes };

enum class Attach { Mounted, Refused, NoTool };

// Mounts the image read-only, making the mount point when it is missing. Refused also when it is attached already, and
// when the tool is there but cannot be run; NoTool when there is no tool.
Attach attachImage(const std::string& image, const std::string& mountPoint, Browse browse);

// The image's mount point; empty when it is not attached. Fails when the tool cannot say.
Result<std::string> findAttachedImage(const std::string& image);

// False, with nothing changed, unless a disk image is mounted exactly there.
bool detachImage(const std::string& mountPoint);

}  // namespace miravel::os
