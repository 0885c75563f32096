#pragma once
// The rule for the web view's permission requests. The camera (video only) and the list of devices are
// granted to the app's own page; everything else is refused: the microphone through the page (the host
// captures it itself), screen capture, location, notifications, and any request from another page.
namespace korvik::shell {

enum class PermissionRequestKind {
  Camera,               // a video device and no audio device
  Microphone,           // audio only
  CameraAndMicrophone,  // both at once
  ScreenCapture,
  DeviceList,  // device labels for enumerateDevices()
  Other,       // location, notifications, pointer lock, ...
};

bool permission_granted(PermissionRequestKind kind, bool page_is_app);

}  // namespace korvik::shell
