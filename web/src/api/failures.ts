// Status → (kind, message) for each family of REST calls.
import type { ApiError, ApiErrorKind } from './types';

export type FailureMap = 'family' | 'handoff' | 'agenda' | 'topics';

const SESSION_EXPIRED = 'Tu sesión expiró. Vuelve a entrar para continuar.';
const GENERIC = 'Algo no salió bien.';
const SERVER = 'Algo no salió bien. Intenta de nuevo en un momento.';
export const NETWORK_MESSAGE = 'Sin conexión. Revisa tu red e intenta de nuevo.';

type Entry = { kind: ApiErrorKind; message: string };

const SPECIFIC: Record<FailureMap, Partial<Record<401 | 404 | 429, Entry>>> = {
  family: {
    401: { kind: 'unauthorized', message: SESSION_EXPIRED },
    404: { kind: 'not_found', message: 'No encontramos esta información.' },
  },
  handoff: {
    401: { kind: 'unauthorized', message: SESSION_EXPIRED },
    404: { kind: 'not_found', message: 'No encontramos este perfil.' },
    429: {
      kind: 'rate_limited',
      message: 'Generaste códigos muy seguido. Espera un momento e intenta de nuevo.',
    },
  },
  agenda: {
    401: { kind: 'unauthorized', message: SESSION_EXPIRED },
    404: { kind: 'not_found', message: 'No encontramos esta información.' },
    429: {
      kind: 'rate_limited',
      message: 'Estás fijando temas muy seguido. Espera un momento e intenta de nuevo.',
    },
  },
  topics: {
    401: {
      kind: 'unauthorized',
      message: 'Tu sesión expiró. Pídele a tu papá o mamá que vuelvan a abrirte la clase.',
    },
    404: { kind: 'not_found', message: 'No encontramos tu perfil.' },
  },
};

export function mapFailure(map: FailureMap, status: number): Omit<ApiError, 'correlationId'> {
  const specific = SPECIFIC[map][status as 401 | 404 | 429];
  if (specific) return { ...specific, status };
  if (status >= 500) return { kind: 'unknown', status, message: SERVER };
  return { kind: 'unknown', status, message: GENERIC };
}
