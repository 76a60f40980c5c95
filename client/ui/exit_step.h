#pragma once
// The exit's last step: end every running client process of the given executable name,
// the other instances first and the calling process last.
#include <string>

// The client's own executable file name, as the process list names it.
std::string OwnExecutableName();
void EndOwnInstances(const std::string& exeName);
