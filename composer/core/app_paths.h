#pragma once
// The composer's own folder. Every file the composer keeps of its own lies there.
#include <string>

// Folder of the composer's executable, without a trailing "/"; set once at start-up.
extern std::string g_strAppFolder;

// g_strAppFolder + "/" + name.
std::string AppFile(const std::string& name);
