// One-time registration of the signed-in user at the tutoring service, remembered per browser session.
import { getSharedConfig } from '../shared/config';
import { request } from '../shared/request';
import { currentIdToken } from './identity';
import { redirectToSignIn } from './redirect';

export type ProvisionFailureKind = 'unauthorized' | 'recaptcha_missing' | 'rate_limited' | 'transient' | 'unknown';

export type ProvisionResult =
  { ok: true; cached: boolean } | { ok: false; kind: ProvisionFailureKind; status: number; message: string };

export function provisioningMarkKey(uid: string): string {
  return `ql7:user-ensured:${uid}`;
}

function hasMark(uid: string): boolean {
  try {
    return window.sessionStorage.getItem(provisioningMarkKey(uid)) === '1';
  } catch {
    return false;
  }
}

function writeMark(uid: string): void {
  try {
    window.sessionStorage.setItem(provisioningMarkKey(uid), '1');
  } catch {
    // A storage that cannot be written only means asking again next time.
  }
}

export function provisioningFailure(status: number): { kind: ProvisionFailureKind; message: string } {
  if (status === 401) return { kind: 'unauthorized', message: 'Tu sesión expiró. Vuelve a entrar para continuar.' };
  if (status === 403)
    return {
      kind: 'recaptcha_missing',
      message: 'Validación de seguridad falló. Recarga la página e intenta de nuevo.',
    };
  if (status === 429) return { kind: 'rate_limited', message: 'Demasiados intentos. Espera unos segundos.' };
  if (status >= 500)
    return { kind: 'transient', message: 'Problema temporal en el servidor. Intenta de nuevo en unos segundos.' };
  return { kind: 'unknown', message: 'No pudimos registrar tu cuenta en este momento.' };
}

/** Provisions the user once per browser session. A network failure is thrown for the caller to log. */
export async function ensureUserProvisioned(uid: string): Promise<ProvisionResult> {
  if (hasMark(uid)) return { ok: true, cached: true };
  const token = await currentIdToken();
  if (!token) return { ok: false, kind: 'unauthorized', status: 401, message: 'No hay sesión activa.' };
  const { response } = await request(`${getSharedConfig().apiBaseUrl}/api/v1/users/me`, {
    method: 'POST',
    headers: { Authorization: `Bearer ${token}`, 'Content-Type': 'application/json' },
    body: '{}',
  });
  if (response.ok) {
    writeMark(uid);
    return { ok: true, cached: false };
  }
  const failure = provisioningFailure(response.status);
  if (response.status === 401) void redirectToSignIn();
  return { ok: false, status: response.status, ...failure };
}
