// Which file a path or a descriptor names: its device and inode, the one
// thing that a rename or a replacement cannot fake.
#pragma once

#include <sys/stat.h>

namespace dorvi::update {

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

inline FileIdentity identity_of(const struct stat& info) { return {info.st_dev, info.st_ino}; }

}  // namespace dorvi::update
