#include "shell/device_permission.hpp"

namespace korvik::shell {

bool permission_granted(PermissionRequestKind kind, bool page_is_app) {
  if (!page_is_app) return false;
  return kind == PermissionRequestKind::Camera || kind == PermissionRequestKind::DeviceList;
}

}  // namespace korvik::shell
