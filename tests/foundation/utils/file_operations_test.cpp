/*
 * Runs FileUtils against real files in a scratch folder and compares return values, log lines and
 * what is left on disk. The fixture makes the folder for each test, at() names items inside it,
 * and everything() lists the remains as relative paths. RecordingLogger::take() hands over the
 * lines since the previous take, so its place among the calls matters. Some permission checks run
 * through asOrdinaryUser, since root is not held back by mode bits.
 */
#include <gmock/gmock.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "foundation/utils/file_utils.h"
#include "os/files.h"
#include "os/users.h"
#include "support/bundles.h"
#include "support/recording_logger.h"
#include "support/sandbox.h"

namespace miravel {
namespace {

using namespace std::string_literals;
using FNXUtils::FileUtils;
using std::filesystem::create_symlink;
using test::makeFolder;
using test::readFile;
using test::scratchPath;
using test::writeFile;
using testing::ElementsAre;
using testing::IsEmpty;

class FileOperations : public testing::Test {
 protected:
  std::string at(const std::string& relative) const { return folder + "/" + relative; }

  std::vector<std::string> everything() const {
    std::vector<std::string> paths;
    FileUtils::GetFilePathsAtPath(folder, paths, true);
    for (std::string& path : paths) path.erase(0, folder.size() + 1);
    return paths;
  }

  const std::string folder = makeFolder(scratchPath("work"));
  test::RecordingLogger log;
};

TEST_F(FileOperations, AnswerQuestionsAboutItems) {
  writeFile(at(".DS_Store"), "12345");
  // A .DS_Store file alone does not count as content, but the dangling link added below does.
  EXPECT_TRUE(FileUtils::isDirectoryEmpty(folder));
  EXPECT_FALSE(FileUtils::isDirectoryEmpty(at("missing")));
  create_symlink("nowhere", at("dangling"));
  EXPECT_FALSE(FileUtils::isDirectoryEmpty(folder));

  bool isFolder = false;
  EXPECT_TRUE(FileUtils::PathExists(folder, isFolder) && isFolder);
  // A dangling link counts as missing, and the flag left true by the line before has to be reset.
  EXPECT_FALSE(FileUtils::PathExists(at("dangling"), isFolder) || isFolder);
  unsigned long long size = 0;
  EXPECT_TRUE(FileUtils::GetFileSize(at(".DS_Store"), size) && size == 5);
  EXPECT_FALSE(FileUtils::GetFileSize(at("missing"), size) || size != 0);
  EXPECT_EQ(FileUtils::GetExistentParentDirectory(at("x/y/z")), folder);
  EXPECT_EQ(FileUtils::GetExistentParentDirectory(""), ".");

  std::string name;
  EXPECT_FALSE(FileUtils::GetVolumeNameOfPath("relative", name));
  EXPECT_TRUE(FileUtils::GetVolumeNameOfPath("/proc/not/there", name));
  EXPECT_EQ(name, "proc");
  EXPECT_FALSE(FileUtils::isPathANetworkDrive("/proc"));
}

TEST_F(FileOperations, NewFoldersInheritTheOwnerAndGetAFixedMode) {
  // Root would otherwise own both parent and child, and the test could not tell inheriting from
  // plain creation.
  if (os::isRoot()) os::setOwner(folder, {1234, 5678});
  const os::FileInfo parent = *os::fileInfo(folder);
  ASSERT_TRUE(FileUtils::CreateDirectoryAtPath(at("a/b"), true, &log));
  for (const char* name : {"a", "a/b"}) {
    // A usual umask of 022 would turn 0775 into 0755, so creating the folder with this mode is not
    // enough.
    EXPECT_EQ(os::fileInfo(at(name))->mode, 0775);
    EXPECT_EQ(os::fileInfo(at(name))->owner, parent.owner);
  }
  EXPECT_EQ(os::fileInfo(folder)->mode, parent.mode);
  EXPECT_EQ(log.take().at(0), "30 FileUtils:  shouldSetPermission is true, parent folder found  =  " + folder + " ");

  EXPECT_FALSE(FileUtils::CreateDirectoryAtPath(writeFile(at("file"), ""), false, &log));
  EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Failed to create directory at path ex " + at("file") + " "));
}

TEST_F(FileOperations, AnOrdinaryUserCreatesFoldersInSomeoneElses) {
  const std::string path = scratchPath() + ".folder";
  EXPECT_EQ(test::asOrdinaryUser([&] { return FileUtils::CreateDirectoryAtPath(path, true) ? 0 : 1; }), 0);
  os::removeItem(path);
}

TEST_F(FileOperations, DeletingAFileIsTrueOnlyWhenItIsGone) {
  writeFile(at("full/file"), "");
  create_symlink("nowhere", at("dangling"));
  // The result tells whether the path is free afterwards, so a missing item and a path that runs
  // through a file count as deleted. The empty folder is removed as well.
  for (const std::string& path : {at("dangling"), at("missing"), at("full/file/below"), makeFolder(at("empty"))}) {
    EXPECT_TRUE(FileUtils::DeleteFileAtPath(path)) << path;
  }
  EXPECT_FALSE(FileUtils::DeleteFileAtPath(at("full")));
  // The trailing slash asks for a folder, and the file must survive that.
  EXPECT_FALSE(FileUtils::DeleteFileAtPath(at("full/file/")));
  EXPECT_THAT(everything(), ElementsAre("full", "full/file"));

  // With mode 0 an ordinary user can neither remove the file nor see whether it is there, so the
  // answer must be false.
  os::setMode(at("full"), 0);
  EXPECT_EQ(test::asOrdinaryUser([&] { return FileUtils::DeleteFileAtPath(at("full/file")); }), false);
}

TEST_F(FileOperations, DeletingAFolderTakesItsContentsOnlyWhenAskedAndNeverThroughALink) {
  const std::string outside = writeFile(scratchPath("outside/file"), "");
  create_symlink(scratchPath("outside"), makeFolder(at("full")) + "/link");
  EXPECT_FALSE(FileUtils::DeleteDirectoryAtPath(at("full"), false, false, &log, true));
  EXPECT_FALSE(FileUtils::DeleteDirectoryAtPath("", true, false, &log, true));
  EXPECT_TRUE(FileUtils::DeleteDirectoryAtPath(at("full"), true, false, &log, false));
  // None of the three calls logs: a filled folder without recursion and an empty path are refused
  // silently, and the false at the end of the third call keeps its success out of the log.
  EXPECT_THAT(log.take(), IsEmpty());
  EXPECT_TRUE(os::exists(outside));

  EXPECT_TRUE(FileUtils::DeleteDirectoryAtPath(folder, false, false, &log, true));
  EXPECT_FALSE(FileUtils::DeleteDirectoryAtPath(folder, false, false, &log, true));
  EXPECT_THAT(log.take(),
              ElementsAre("30 FileUtils: Successfully deleted directory from path: " + folder + ". Recursive: 0",
                          "40 FileUtils: Failed to remove file. Error: No such file or directory"));
}

TEST_F(FileOperations, ListAndDeleteByExtension) {
  for (const char* name : {".txt", "a.txt", "b.TXT", "d.txt/keep.txt", "d.txt/z.txt"}) writeFile(at(name), "");
  create_symlink("d.txt", at("link"));

  // Results are added to what the vector holds. The flat list takes the three files but not the
  // folder or the link, and the missing folder adds nothing yet succeeds. The extension search
  // finds only a.txt: .txt is a bare hidden name and b.TXT differs in case.
  std::vector<std::string> paths = {"old"};
  EXPECT_TRUE(FileUtils::GetFilePathsAtPath(folder, paths, false));
  EXPECT_TRUE(FileUtils::GetFilePathsAtPath(at("missing"), paths, true));
  EXPECT_TRUE(FileUtils::GetFilePathsWithExtensionAtPath(folder, ".txt", paths, false));
  EXPECT_THAT(paths, ElementsAre("old", at(".txt"), at("a.txt"), at("b.TXT"), at("a.txt")));

  // The extension comes without its dot here, and the exclusions are one text split at semicolons.
  // The folder d.txt matches too but is spared, as it holds the excluded keep.txt; z.txt beside
  // that still goes.
  FileUtils::DeleteFilesWithExtension(folder, "txt", "/other;" + scratchPath("work/d.txt/keep.txt"), &log);
  EXPECT_THAT(log.take(), ElementsAre("30 FileUtils: Deleted File : " + at("a.txt"),
                                      "30 FileUtils: Excluding File from delete : " + at("d.txt"),
                                      "30 FileUtils: Excluding File from delete : " + at("d.txt/keep.txt"),
                                      "30 FileUtils: Deleted File : " + at("d.txt/z.txt")));
  EXPECT_THAT(everything(), ElementsAre(".txt", "b.TXT", "d.txt", "d.txt/keep.txt", "link"));
}

TEST_F(FileOperations, CopyFilesAndFolders) {
  const std::string source = writeFile(at("from/file"), "new");
  EXPECT_TRUE(FileUtils::CopyFileFromSourceToDestination(source, writeFile(at("old"), "old"), true));
  // The empty folder is replaced by the file rather than filled with it, as reading it below
  // shows.
  EXPECT_TRUE(FileUtils::CopyFileFromSourceToDestination(source, makeFolder(at("empty")), true));
  EXPECT_TRUE(FileUtils::CopyFileToDirectory(source, at("made/here"), false));
  // A folder goes in under its own name, giving made/from/file, while utilCopySrcFolderToDstFolder
  // puts the contents straight into merged.
  EXPECT_TRUE(FileUtils::CopyFileToDirectory(at("from"), at("made"), false));
  writeFile(at("merged/file"), "old");
  EXPECT_TRUE(FileUtils::utilCopySrcFolderToDstFolder(at("from"), at("merged")));
  for (const char* name : {"old", "empty", "made/here/file", "made/from/file", "merged/file"}) {
    EXPECT_EQ(readFile(at(name)), "new") << name;
  }
  EXPECT_FALSE(FileUtils::CopyFileToDirectory("bare", folder, true));
  EXPECT_FALSE(FileUtils::utilCopySrcFolderToDstFolder(source, at("other")));
}

TEST_F(FileOperations, AFailedCopyLeavesTheDestinationAndNothingElse) {
  const std::string destination = writeFile(at("full/precious"), "precious");
  const std::string other = writeFile(at("other"), "other");
  create_symlink(destination, at("link"));
  // Opening a fifo for reading normally blocks until a writer comes, so a copy that simply opened
  // it would hang the test.
  mkfifo(at("fifo").c_str(), 0600);
  const auto before = everything();

  // Only the first case fails for want of the overwrite flag. In the others the source is the
  // destination itself, directly or through the link, or is no regular file that can be read, and
  // the destination must survive although it may be replaced.
  const std::pair<std::string, bool> cases[] = {{other, false},     {destination, true},   {at("link"), true},
                                                {at("fifo"), true}, {at("missing"), true}, {at("full"), true}};
  for (const auto& [source, overwrite] : cases) {
    EXPECT_FALSE(FileUtils::CopyFileFromSourceToDestination(source, destination, overwrite, false, false, &log));
    EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Error Failed to copy src file '" + source + "' to dst file '" +
                                        destination + "'."));
  }
  EXPECT_FALSE(FileUtils::CopyFileFromSourceToDestination(other, at("full"), true, false, false, &log));
  EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Unable to delete destination file '" + at("full") + "'."));
  EXPECT_EQ(readFile(destination), "precious");
  // A temporary file left behind by a failed copy would show up here.
  EXPECT_EQ(everything(), before);
}

TEST_F(FileOperations, RenameAndSetTheMode) {
  EXPECT_TRUE(FileUtils::RenamePathToPath(writeFile(at("a"), ""), at("b")));
  EXPECT_FALSE(FileUtils::RenamePathToPath(at("a"), at("b"), {}, false, &log));
  EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Failed to rename Error code (2:No such file or directory) the "
                                      "directory from " +
                                      at("a") + " to " + at("b") + "."));
  create_symlink("b", at("link"));
  // Bits above the permissions are dropped, and the link is followed: b ends up with 0640.
  EXPECT_TRUE(FileUtils::SetMode(at("link"), 0x10000 | 0640));
  EXPECT_EQ(os::fileInfo(at("b"))->mode, 0640);
}

TEST_F(FileOperations, LoadTextInUtf8OrUtf16) {
  // Bytes and the text expected from them, null where loading must fail. A byte order mark is
  // dropped. In the big-endian case D83D and DE00 form a pair: 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600. The failures are half a code unit, a high surrogate without its partner, and a byte
  // that is not valid UTF-8.
  const std::pair<std::string, const char*> cases[] = {
      {"a\u20AC", "a\u20AC"},
      {"\xEF\xBB\xBFz", "z"},
      {"\xFF\xFEz\0\xAC\x20"s, "z\u20AC"},
      {"\xFE\xFF\xD8\x3D\xDE\x00"s, "\U0001F600"},
      {"", ""},
      {"\xFF\xFEz", nullptr},
      {"\xFE\xFF\xD8\x3D", nullptr},
      {"caf\xE9", nullptr},
  };
  for (const auto& [bytes, text] : cases) {
    ASSERT_TRUE(FileUtils::CreateFileWithContentAtPath(at("file"), bytes));
    // Shows that a failed load leaves the output alone, while an empty file does clear it.
    std::string out = "untouched";
    EXPECT_EQ(FileUtils::LoadContentOfFileAtPath(at("file"), out), text != nullptr);
    EXPECT_EQ(out, text ? text : "untouched");
  }
}

TEST_F(FileOperations, LoadBytesUpToALimitAndReportReadErrors) {
  std::vector<char> bytes;
  EXPECT_TRUE(FileUtils::LoadContentOfFileAtPath(writeFile(at("file"), "a\0cd"s), 3, bytes));
  EXPECT_THAT(bytes, ElementsAre('a', '\0', 'c'));
  // Both can be opened but not read as files. The bytes are emptied on failure, unlike the output
  // of the text overload.
  for (const std::string& unreadable : {folder, "/proc/self/mem"s}) {
    EXPECT_FALSE(FileUtils::LoadContentOfFileAtPath(unreadable, bytes));
    EXPECT_THAT(bytes, IsEmpty());
  }
}

TEST_F(FileOperations, HideFoldersAndKeepOtherHiddenNames) {
  writeFile(at(".hidden"), "photos-old");
  const std::string photos = makeFolder(at("photos"));
  EXPECT_TRUE(FileUtils::HideDirectoryAtPath(photos));
  EXPECT_TRUE(FileUtils::HideDirectoryAtPath(photos + "/."));
  // A line break is put after photos-old first, and names are compared by whole lines, so photos
  // does not match it. The second spelling of the folder adds no second line.
  EXPECT_EQ(readFile(at(".hidden")), "photos-old\nphotos\n");
  EXPECT_TRUE(FileUtils::UnHideDirectoryAtPath(photos + "/"));
  EXPECT_EQ(readFile(at(".hidden")), "photos-old\n");

  EXPECT_FALSE(FileUtils::HideDirectoryAtPath(at(".hidden"), &log));
  EXPECT_THAT(log.take(),
              ElementsAre("40 FileUtils: Directory to open not present at location '" + at(".hidden") + "'"));
  // The list for inner would be photos/.hidden, but that is a link to another folder's list and is
  // not written through.
  create_symlink(at(".hidden"), photos + "/.hidden");
  EXPECT_FALSE(FileUtils::HideDirectoryAtPath(makeFolder(photos + "/inner")));
}

TEST_F(FileOperations, OpenAFolderAndFindABundlesExecutable) {
  // With only the scratch folder on PATH no xdg-open of the system is found, until the script
  // below supplies one.
  test::setVariable("PATH", scratchPath());
  EXPECT_FALSE(FileUtils::OpenDirectoryAtPath(folder));
  test::writeScript(scratchPath("xdg-open"), "");
  EXPECT_TRUE(FileUtils::OpenDirectoryAtPath(folder));

  std::string executable;
  EXPECT_FALSE(FileUtils::GetBundleExecutablePath(folder, executable));
  writeFile(at("Contents/Info.plist"), "<plist><dict><key>CFBundleExecutable</key><string>Run</string></dict></plist>");
  const std::string program = writeFile(at("Contents/MacOS/Run"), "");
  EXPECT_TRUE(FileUtils::GetBundleExecutablePath(folder, executable));
  EXPECT_EQ(executable, program);
}

TEST_F(FileOperations, ReadTheVersionOfALibraryAndStayInsideADamagedOne) {
  const std::string whole =
      test::machOFile("<plist><dict><key>CFBundleVersion</key><string>4.3.2</string></dict></plist>");
  const std::string path = writeFile(at("library"), whole);
  StringUtils::PackageVersion version;
  EXPECT_TRUE(FileUtils::GetDynamicLibraryVersion(path, version, &log));
  EXPECT_THAT(log.take(), ElementsAre("30 FileUtils: Version for the dylib " + path + " successfully obtained"));

  // Overwrites bytes in a copy and keeps its length, so a damaged file differs from the whole one
  // only at the given offsets. The extra replace calls below also swap one byte for one.
  const auto patched = [&](size_t offset, const std::string& bytes) {
    return std::string(whole).replace(offset, bytes.size(), bytes);
  };
  const std::string huge = "\xFF\xFF\xFF\xFF";
  std::vector damaged = {patched(0, "\xCF"),
                         patched(16, huge).replace(32, 1, 1, '\0'),
                         patched(32, huge),
                         patched(88, huge).replace(164, 1, "x"),
                         patched(200, huge),
                         patched(204, huge),
                         test::machOFile("<plist><array/></plist>")};
  // Adds cuts at 1, 14, 27 bytes and so on, so that the data ends at many different points of the
  // file.
  for (size_t size = 1; size < whole.size(); size += 13) damaged.push_back(whole.substr(0, size));
  for (const std::string& bytes : damaged) {
    EXPECT_FALSE(FileUtils::GetDynamicLibraryVersion(writeFile(path, bytes), version, &log));
    EXPECT_THAT(log.take(), ElementsAre("50 FileUtils: Error Failed to get the dylib " + path + "  version"));
  }
  // The failures leave the version from the whole file in place; its missing fourth part reads as
  // 0.
  EXPECT_EQ(version, (StringUtils::PackageVersion{4, 3, 2, 0}));
}

}  // namespace
}  // namespace miravel
