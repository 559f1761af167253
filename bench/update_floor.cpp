// The floor for the update path: decoding base64 pieces and appending them
// to a file in-process, with no page and no message channel in between.
// Prints decoded MB/s for the same 64 MiB stream the page benchmark sends;
// with --json, one JSON object of every run's rate instead (for bench/run.py,
// which alternates single runs of this with runs through the shell).
//
//   dorvi-bench-update-floor [--runs N] [--json] [chunk bytes...]   (default: 5 runs, 1048576 65536)

#include <fcntl.h>
#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "update/download.h"

namespace {

constexpr std::size_t stream_bytes = 64u << 20;

std::vector<std::string> encoded_pieces(const std::string& bytes, std::size_t piece) {
  std::vector<std::string> pieces;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    std::size_t length = std::min(piece, bytes.size() - at);
    char* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data() + at), length);
    pieces.emplace_back(encoded);
    g_free(encoded);
  }
  return pieces;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> pieces_sizes;
  int runs = 5;
  bool json = false;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (argument == "--json")
      json = true;
    else if (argument == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      pieces_sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  }
  if (pieces_sizes.empty()) pieces_sizes = {1u << 20, 64u << 10};

  std::string bytes(stream_bytes, '\0');
  std::mt19937_64 random(42);
  for (auto& byte : bytes) byte = static_cast<char>(random());

  char folder_template[] = "/tmp/dorvi-bench-XXXXXX";
  const char* folder = mkdtemp(folder_template);
  if (!folder) return 1;
  setenv("TMPDIR", folder, 1);

  if (!json) std::printf("%-28s %10s %10s %10s\n", "in-process decode+append", "median", "min", "max");
  std::string all_rates;
  for (std::size_t piece : pieces_sizes) {
    auto pieces = encoded_pieces(bytes, piece);
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
      dorvi::update::DownloadSlot slot;
      if (!dorvi::update::update_begin(slot, "bench.AppImage", stream_bytes)) return 1;
      auto start = std::chrono::steady_clock::now();
      for (const auto& data : pieces)
        if (!dorvi::update::update_chunk(slot, data)) return 1;
      double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      rates.push_back(stream_bytes / seconds / 1e6);
    }
    if (json) {
      std::string list;
      for (double rate : rates) list += (list.empty() ? "" : ",") + std::to_string(rate);
      all_rates += (all_rates.empty() ? "\"" : ",\"") + std::to_string(piece) + "\":[" + list + "]";
      continue;
    }
    std::printf("%-28s %7.0f MB/s %5.0f MB/s %5.0f MB/s\n", (std::to_string(piece >> 10) + " KiB pieces").c_str(),
                median(rates), *std::min_element(rates.begin(), rates.end()),
                *std::max_element(rates.begin(), rates.end()));
  }
  if (json) std::printf("{\"mbps\":{%s}}\n", all_rates.c_str());
  std::filesystem::remove_all(folder);
  return 0;
}
