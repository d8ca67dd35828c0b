// Mounting image files, always read-only, nosuid and nodev: on a loop device for root, and through squashfuse for other
// users or where there are no loop devices. Nothing is recorded: the kernel's mount table says what is attached.
// Failures are thrown as std::runtime_error, with a text for the user.
#pragma once

#include <string>
#include <vector>

namespace miravel::image {

struct Attachment {
  std::string image;  // Absolute. Ends in " (deleted)" when the file has been removed or replaced.
  std::string mountPoint;
};

// Those whose contents the caller can reach.
std::vector<Attachment> attachments();

// An image is attached once. Without a mount point, the answer is where it is already, else a new folder that goes
// with the attachment. A mount point that is given is created when missing, and may not be in use.
Attachment attach(const std::string& image, const std::string& mountPoint, bool browsable);

// Refuses everything but the mount point of an image.
void detach(const std::string& mountPoint);

}  // namespace miravel::image
