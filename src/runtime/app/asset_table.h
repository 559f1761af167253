// Read-only map from a path key ("/index.html") to a page the shell serves
// from its own origin. The bytes live in the executable.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace dorvi::runtime {

struct Asset {
  std::string_view key;
  std::string_view mime_type;
  std::string_view bytes;
};

class AssetTable {
 public:
  AssetTable() = default;
  explicit AssetTable(std::vector<Asset> assets);

  std::optional<Asset> find(std::string_view key) const;
  std::size_t size() const { return assets_.size(); }

 private:
  std::vector<Asset> assets_;  // sorted by key
};

}  // namespace dorvi::runtime
