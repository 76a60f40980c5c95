// wta: converts a WAV file to AMR-NB or back. See amr_codec.h for the command line.
#include <cstdio>
#include <string>
#include <vector>

#include "amr_codec.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string message;
  const int status = wta::Run(args, &message);
  if (status != 0) std::fprintf(stderr, "wta: %s\n", message.c_str());
  return status;
}
