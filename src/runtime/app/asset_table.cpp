/*
 * Sorts the assets once, when the table is built, so that each lookup is a binary search followed
 * by an exact key check.
 */
#include "runtime/app/asset_table.h"

#include <algorithm>

namespace dorvi::runtime {

AssetTable::AssetTable(std::vector<Asset> assets) : assets_(std::move(assets)) {
  std::ranges::sort(assets_, {}, &Asset::key);
}

std::optional<Asset> AssetTable::find(std::string_view key) const {
  auto it = std::ranges::lower_bound(assets_, key, {}, &Asset::key);
  if (it == assets_.end() || it->key != key) return std::nullopt;
  return *it;
}

}  // namespace dorvi::runtime
