// Leaving the application after an adult passed the gate "Cerrar Korvik". The caller has already taken the
// lesson screen down (its camera, voice link and microphone bridge stop as it unmounts); this releases the
// host's microphone as well, signs out and asks the host to quit. Should the host refuse, the root finds a
// signed-out page and puts the window back to soft before the login screen shows.
import { closeApp, stopMicCapture } from '../kidsafe/commands';

export interface LeaveSteps {
  logout(): Promise<void>;
}

/** Resolves after the next paint, when unmounted components have run their cleanups (at most `capMs`). */
export function afterNextPaint(capMs = 250): Promise<void> {
  return new Promise((resolve) => {
    const cap = setTimeout(resolve, capMs);
    const done = () => {
      clearTimeout(cap);
      setTimeout(resolve, 0);
    };
    if (typeof requestAnimationFrame === 'function') requestAnimationFrame(() => requestAnimationFrame(done));
  });
}

/** True when the host accepted the close; false leaves the page signed out. */
export async function leaveApplication({ logout }: LeaveSteps): Promise<boolean> {
  await afterNextPaint();
  await stopMicCapture().catch((e: unknown) => console.warn('[salida] stop_mic_capture falló:', e));
  await logout().catch((e: unknown) => console.error('Error en logout:', e));
  try {
    await closeApp();
    return true;
  } catch (e) {
    console.error('No se pudo cerrar Korvik:', e);
    return false;
  }
}
