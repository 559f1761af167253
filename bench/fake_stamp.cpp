// A stand-in for `which` and `spd-say` in the speech benchmark: appends one
// line "name start_ns end_ns args..." (CLOCK_REALTIME) to stamps.log in the
// folder it was copied to, and exits 0. Linked statically and kept tiny, so
// that what is measured is the shell's path to it, not its own start.

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

long long now_ns() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

}  // namespace

int main(int argc, char** argv) {
  long long start = now_ns();
  char exe[4096];
  ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return 0;
  exe[length] = '\0';
  std::string log(exe);
  log = log.substr(0, log.rfind('/')) + "/stamps.log";
  const char* name = std::strrchr(argv[0], '/');
  name = name ? name + 1 : argv[0];

  std::string line = name;
  line += ' ';
  line += std::to_string(start);
  line += " @END@";
  // Only the options: the spoken text is of no interest here.
  for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
    line += ' ';
    line += argv[i];
  }
  line += '\n';
  line.replace(line.find("@END@"), 5, std::to_string(now_ns()));
  int fd = open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) {
    ssize_t ignored = write(fd, line.data(), line.size());
    (void)ignored;
    close(fd);
  }
  return 0;
}
