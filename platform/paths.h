// Where the program keeps its files, and facts about the system it runs on.
#pragma once
#include <cstdint>
#include <string>

namespace yomi {

// The folder that holds the executable (settings and default download folders sit beside
// it). Tests point it elsewhere with SetProgramFolderForTest.
std::string ProgramFolder();
void SetProgramFolderForTest(const std::string& folder);  // empty: back to the real one

// Joins a folder and a child name with "/".
std::string JoinPath(const std::string& folder, const std::string& child);

bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// A folder is "locked" when it exists and cannot be written to.
bool FolderLocked(const std::string& path);

// Magnitude of the standard (non-daylight) offset between local time and UTC in seconds;
// 32400 when the system cannot tell.
int64_t TimeZoneOffsetSeconds();

}  // namespace yomi
