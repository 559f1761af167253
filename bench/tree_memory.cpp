// Memory of a process tree, two ways, printed as one JSON object:
//   pss_kib     the sum of every process's PSS (/proc/PID/smaps_rollup);
//   unique_kib  each physical page mapped by any of them counted once
//               (page frame numbers from /proc/PID/pagemap; needs root in
//               the first user namespace, else null).
// PSS splits a page among all its users on the machine, so another WebKit
// program running elsewhere makes the tree look smaller; the unique count
// is the memory this tree holds, whatever else runs.
//
//   dorvi-bench-tree-memory SESSION_ID    every process of that session

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

struct Process {
  int pid;
  std::string name;
  long pss_kib = 0;
  long rss_kib = 0;
};

std::string read_text(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// "pid (name) state ppid pgrp session ...": the name may hold anything.
bool in_session(int pid, int session, std::string& name) {
  std::string stat = read_text("/proc/" + std::to_string(pid) + "/stat");
  auto open = stat.find('('), close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return false;
  name = stat.substr(open + 1, close - open - 1);
  std::istringstream rest(stat.substr(close + 2));
  std::string state;
  long ppid, group, sid;
  if (!(rest >> state >> ppid >> group >> sid)) return false;
  return sid == session && state != "Z";
}

long rollup_field(const std::string& rollup, const char* field) {
  auto at = rollup.find(std::string("\n") + field + ":");
  if (at == std::string::npos) return 0;
  return std::strtol(rollup.c_str() + at + std::char_traits<char>::length(field) + 2, nullptr, 10);
}

// Adds the frames of every present page of pid's mappings that hold any.
// Returns false when the kernel hides frame numbers from us.
bool add_frames(int pid, std::unordered_set<std::uint64_t>& frames, bool& saw_frame) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  int pagemap = open(("/proc/" + std::to_string(pid) + "/pagemap").c_str(), O_RDONLY | O_CLOEXEC);
  if (!smaps || pagemap < 0) {
    if (pagemap >= 0) close(pagemap);
    return true;
  }
  const long page = sysconf(_SC_PAGESIZE);
  std::vector<std::uint64_t> entries(1 << 16);
  std::string line;
  std::uint64_t start = 0, end = 0;
  bool present_without_frame = false;
  while (std::getline(smaps, line)) {
    if (!line.empty() && std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      start = std::strtoull(line.c_str(), nullptr, 16);
      end = std::strtoull(line.c_str() + line.find('-') + 1, nullptr, 16);
      continue;
    }
    if (line.rfind("Rss:", 0) != 0 || std::strtol(line.c_str() + 4, nullptr, 10) == 0) continue;
    for (std::uint64_t at = start / page; at < end / page;) {
      std::size_t count = std::min<std::uint64_t>(entries.size(), end / page - at);
      ssize_t got = pread(pagemap, entries.data(), count * 8, static_cast<off_t>(at * 8));
      if (got <= 0) break;
      for (std::size_t i = 0; i < static_cast<std::size_t>(got) / 8; ++i) {
        std::uint64_t entry = entries[i];
        if (!(entry >> 63 & 1)) continue;
        std::uint64_t frame = entry & ((1ULL << 55) - 1);
        if (frame == 0) {
          present_without_frame = true;
          continue;
        }
        saw_frame = true;
        frames.insert(frame);
      }
      at += static_cast<std::uint64_t>(got) / 8;
    }
  }
  close(pagemap);
  return !present_without_frame;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s SESSION_ID\n", argv[0]);
    return 2;
  }
  const int session = std::atoi(argv[1]);
  std::vector<Process> tree;
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      int pid = std::atoi(entry->d_name);
      std::string name;
      if (pid > 0 && in_session(pid, session, name)) tree.push_back({pid, name});
    }
    closedir(proc);
  }
  std::unordered_set<std::uint64_t> frames;
  bool frames_visible = true, saw_frame = false;
  long pss = 0, rss = 0;
  for (auto& process : tree) {
    std::string rollup = read_text("/proc/" + std::to_string(process.pid) + "/smaps_rollup");
    process.pss_kib = rollup_field(rollup, "Pss");
    process.rss_kib = rollup_field(rollup, "Rss");
    pss += process.pss_kib;
    rss += process.rss_kib;
    frames_visible = add_frames(process.pid, frames, saw_frame) && frames_visible;
  }
  const long page_kib = sysconf(_SC_PAGESIZE) / 1024;
  std::printf("{\"pss_kib\":%ld,\"rss_kib\":%ld,\"unique_kib\":", pss, rss);
  if (frames_visible && saw_frame)
    std::printf("%ld", static_cast<long>(frames.size()) * page_kib);
  else
    std::printf("null");
  std::printf(",\"processes\":[");
  for (std::size_t i = 0; i < tree.size(); ++i) {
    std::string name;
    for (char c : tree[i].name) name += (c == '"' || c == '\\' || c < 0x20) ? '_' : c;
    std::printf("%s{\"pid\":%d,\"name\":\"%s\",\"pss_kib\":%ld,\"rss_kib\":%ld}", i ? "," : "", tree[i].pid,
                name.c_str(), tree[i].pss_kib, tree[i].rss_kib);
  }
  std::printf("]}\n");
  return 0;
}
