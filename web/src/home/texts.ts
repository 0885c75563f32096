// Texts of the child home that depend on what went wrong, and small formatting helpers.

export const CHILDREN_LOAD_FAILED = 'No pudimos cargar tu perfil. Intenta de nuevo.';
export const HANDOFF_EXPIRED = 'El código de la sesión expiró. Vuelve a empezar.';
export const START_FAILED = 'No pudimos iniciar la clase. Intenta de nuevo.';

const VOICE_ERROR_TEXTS: Record<string, string> = {
  frame_timeout: 'Perdimos tu micrófono. Vuelve a empezar.',
  rate_limited: 'Empezaste muchas veces seguidas. Espera un momento.',
  auth_invalid: 'La sesión expiró. Vuelve a empezar.',
};
const VOICE_ERROR_DEFAULT = 'La conexión con Korvik se interrumpió. Intenta de nuevo.';

export function voiceErrorText(detail: string | null): string {
  return (
    (detail !== null && Object.hasOwn(VOICE_ERROR_TEXTS, detail) && VOICE_ERROR_TEXTS[detail]) || VOICE_ERROR_DEFAULT
  );
}

/** Text for a failed lesson start: an expired or unknown code reads differently from anything else. */
export function startFailureText(message: string): string {
  return message.includes('invalid') ? HANDOFF_EXPIRED : START_FAILED;
}

function firstWord(text: string): string {
  return text.trim().split(/\s+/)[0] ?? '';
}

/** The child's first name, else the account's, else "amig@". */
export function firstName(childName: string, accountName: string): string {
  return firstWord(childName) || firstWord(accountName) || 'amig@';
}

/** m:ss with whole minutes and two-digit seconds. */
export function formatElapsed(ms: number): string {
  const totalSeconds = Math.max(0, Math.floor(ms / 1000));
  const minutes = Math.floor(totalSeconds / 60);
  const seconds = totalSeconds % 60;
  return `${minutes}:${String(seconds).padStart(2, '0')}`;
}
