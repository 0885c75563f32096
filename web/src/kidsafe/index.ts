export {
  kidSafeApply,
  kidSafeGetMode,
  kidSafeReportShortcut,
  kidSafeResetInactivity,
  kidSafeVerifyPin,
  type KidSafeApplyArgs,
  type KidSafeMode,
} from './commands';
export { CLOSE_SHORTCUTS, shortcutName, shouldIntercept, type KeyPress } from './shortcuts';
export {
  ACTIVITY_THROTTLE_MS,
  useKidSafe,
  type InactivityWarning,
  type KidSafe,
  type KidSafeState,
  type KidSafeStatus,
} from './useKidSafe';
export { AdultGate, HOLD_MS, type AdultGateProps } from './AdultGate';
export { InactivityOverlay, type InactivityOverlayProps } from './InactivityOverlay';
export { SessionEndedScreen, type SessionEndedScreenProps } from './SessionEndedScreen';
