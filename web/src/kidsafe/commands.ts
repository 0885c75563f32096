// Kid-safe host commands, with the argument keys the host binds.
import { invoke } from '../shared/host';

export type KidSafeMode = 'off' | 'soft' | 'strict';

export interface KidSafeApplyArgs {
  mode: KidSafeMode;
  allowlist?: string[];
  inactivityMinutes?: number | null;
}

export function kidSafeApply({ mode, allowlist, inactivityMinutes }: KidSafeApplyArgs): Promise<void> {
  return invoke<void>('kid_safe_apply', {
    args: { mode, allowlist: allowlist ?? [], inactivity_minutes: inactivityMinutes ?? null },
  });
}

export function kidSafeGetMode(): Promise<KidSafeMode | null> {
  return invoke<KidSafeMode | null>('kid_safe_get_mode');
}

export function kidSafeResetInactivity(): Promise<void> {
  return invoke<void>('kid_safe_reset_inactivity');
}

export function kidSafeReportShortcut(shortcut: string): Promise<void> {
  return invoke<void>('kid_safe_report_shortcut', { shortcut });
}

/** true/false when the host checked the PIN; rejects with the host's text otherwise (e.g. "not_implemented"). */
export function kidSafeVerifyPin(pin: string): Promise<boolean> {
  return invoke<boolean>('kid_safe_verify_pin', { pin });
}

/** Releases the host's microphone; answers null whether or not it was capturing. */
export function stopMicCapture(): Promise<void> {
  return invoke<void>('stop_mic_capture');
}

/** Ends the application. Only ever called after an adult passed the gate "Cerrar Korvik". */
export function closeApp(): Promise<void> {
  return invoke<void>('close_app');
}
