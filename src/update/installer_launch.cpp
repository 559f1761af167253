#include "update/installer_launch.h"

#include "update/installer_name.h"

namespace dorvi::update {

InstallerLaunch installer_launch(const std::filesystem::path& installer) {
  const std::string& path = installer.native();
  auto kind = installer_kind(installer.filename().native());
  if (kind == InstallerKind::exe || kind == InstallerKind::msi) {
    return {{path, {"/S", "/UPDATE", "/R"}, os::ChildOutput::discard}, false, true};
  }
  if (kind == InstallerKind::appimage) return {{path, {}, os::ChildOutput::discard}, true, true};
  // The path is what xdg-open and whoever it asks must be told; only root
  // and this user can change where it leads (see prepare_update_folder).
  return {{"xdg-open", {path}, os::ChildOutput::discard}, false, false};
}

}  // namespace dorvi::update
