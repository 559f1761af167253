#include "update/installer_launch.h"

#include "update/installer_name.h"

namespace dorvi::update {

InstallerLaunch installer_launch(const std::filesystem::path& installer) {
  const std::string& path = installer.native();
  auto kind = installer_kind(installer.filename().native());
  if (kind == InstallerKind::exe || kind == InstallerKind::msi) {
    return {{path, {"/S", "/UPDATE", "/R"}, os::ChildOutput::discard}, false};
  }
  if (kind == InstallerKind::appimage) return {{path, {}, os::ChildOutput::discard}, true};
  return {{"xdg-open", {path}, os::ChildOutput::discard}, false};
}

}  // namespace dorvi::update
