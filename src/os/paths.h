// Operations on the text of a path. None of them looks at the disk.
#pragma once

#include <string>
#include <string_view>

namespace miravel::os {

// Joins with exactly one "/". An empty side gives the other one.
std::string joinPath(std::string_view folder, std::string_view name);

// "/a/b/" gives "b", "/" gives "/", "" gives "".
std::string lastComponent(std::string_view path);
// "/a/b/" gives "/a", "/" gives "/", a bare name gives "".
std::string withoutLastComponent(std::string_view path);
// The same, but a bare name gives ".", so that the answer always names a folder.
std::string parentFolder(std::string_view path);

// What follows the last "." of the last component. A name's leading "." starts no extension.
std::string extensionOf(std::string_view path);
std::string withoutExtension(std::string_view path);

// Replaces a leading "~" or "~/" by the effective user's home folder.
std::string expandTilde(std::string_view path);
// Expands "~", and removes "." and ".." components and repeated or trailing "/".
std::string standardizePath(std::string_view path);

// True when `path` is `folder` or lies below it, going by whole components of the standardised texts.
bool isWithin(std::string_view path, std::string_view folder);

// The same file, spelled so that no tool reads it as an option.
std::string asOperand(std::string_view path);

}  // namespace miravel::os
