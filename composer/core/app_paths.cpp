/*
 * Joins g_strAppFolder and a name with "/", so AppFile("wta") gives "<folder>/wta".
 */
#include "app_paths.h"

std::string g_strAppFolder;

std::string AppFile(const std::string& name) { return g_strAppFolder + "/" + name; }
