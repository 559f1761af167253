// Started by the child-process tests: writes what it inherited, its ignored
// and blocked signal sets and its open descriptors, to the file named by its
// argument.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) return EXIT_FAILURE;
  // Opened before anything else, so it sees the descriptors as exec left them.
  DIR* descriptors = opendir("/proc/self/fd");
  if (!descriptors) return EXIT_FAILURE;
  std::string fds;
  while (dirent* entry = readdir(descriptors)) {
    const std::string name = entry->d_name;
    if (name == "." || name == ".." || std::stoi(name) == dirfd(descriptors)) continue;
    fds += " " + name;
  }
  closedir(descriptors);

  std::ifstream status("/proc/self/status");
  std::ofstream report(argv[1]);
  for (std::string line; std::getline(status, line);)
    if (line.starts_with("SigIgn:") || line.starts_with("SigBlk:")) report << line << '\n';
  report << "fds:" << fds << '\n';
  return EXIT_SUCCESS;
}
