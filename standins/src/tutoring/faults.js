// @ts-check
// Statuses forced per endpoint for tests: "answer 429 to the next two handoff requests", "answer 500
// to every children request until cleared".
export const ENDPOINT_NAMES = [
  'users_me',
  'children',
  'sessions',
  'analysis',
  'handoff',
  'handoff_exchange',
  'topics',
  'agenda',
  'agenda_get',
];

export function createFaults() {
  const forced = new Map(); // endpoint -> { status, remaining (null = until cleared) }
  return {
    set(endpoint, status, count = null) {
      if (!ENDPOINT_NAMES.includes(endpoint)) return `Endpoint desconocido: ${endpoint}`;
      if (!Number.isInteger(status) || status < 400 || status > 599)
        return 'El estado forzado debe ser un entero de 400 a 599.';
      if (count !== null && (!Number.isInteger(count) || count < 1)) return 'count debe ser un entero positivo.';
      forced.set(endpoint, { status, remaining: count });
      return null;
    },
    clear(endpoint) {
      if (endpoint) forced.delete(endpoint);
      else forced.clear();
    },
    /** The status to force for this request, counting it down, or null. */
    take(endpoint) {
      const entry = forced.get(endpoint);
      if (!entry) return null;
      if (entry.remaining !== null) {
        entry.remaining -= 1;
        if (entry.remaining <= 0) forced.delete(endpoint);
      }
      return entry.status;
    },
    snapshot: () => Object.fromEntries([...forced].map(([k, v]) => [k, { status: v.status, remaining: v.remaining }])),
  };
}
