// The name under which a downloaded installer is stored, derived from the
// name the page suggests. The page is remote, so the name may not steer the
// file out of the update folder or pick an installer type we cannot run.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "runtime/result.h"

namespace dorvi::update {

enum class InstallerKind { exe, msi, appimage, deb };

struct InstallerName {
  std::string name;  // letters, digits, "-", "." and "_" only; case kept
  InstallerKind kind;
};

// The kind a file name ends with, ignoring ASCII case; nullopt for none.
std::optional<InstallerKind> installer_kind(std::string_view file_name);

// Keeps the last path component, drops every byte outside the allowed set
// and the dots around it. Fails with "bad installer name" or
// "unsupported installer kind".
runtime::Result<InstallerName> clean_installer_name(std::string_view suggested);

}  // namespace dorvi::update
