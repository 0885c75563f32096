export {
  closeApp,
  stopMicCapture,
  kidSafeApply,
  kidSafeGetMode,
  kidSafeReportShortcut,
  kidSafeResetInactivity,
  kidSafeVerifyPin,
  type KidSafeApplyArgs,
  type KidSafeMode,
} from './commands';
export { CLOSE_SHORTCUTS, shortcutName, shouldIntercept, type KeyPress } from './shortcuts';
export { latestChildTurn, useChildSpeechActivity } from './speechActivity';
export { restoreSessionMemory, writeSessionMemory, SESSION_MEMORY_KEY } from './sessionMemory';
export {
  ACTIVITY_THROTTLE_MS,
  SESSION_END_GRACE_MS,
  useKidSafe,
  type InactivityWarning,
  type KidSafe,
  type KidSafeState,
  type KidSafeStatus,
} from './useKidSafe';
export { AdultGate, HOLD_MS, WRONG_ANSWER_WAITS_MS, type AdultGateProps } from './AdultGate';
export { InactivityOverlay, type InactivityOverlayProps } from './InactivityOverlay';
export { SessionEndedScreen, type SessionEndedScreenProps } from './SessionEndedScreen';
