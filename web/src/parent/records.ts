// Helpers for rendering service records: failure texts and list keys.
import type { ApiError } from '../api/types';
import { asText } from '../shared/wire';

/** The error's own message, or the caller's default when it has none. */
export function failureText(error: ApiError | undefined, fallback: string): string {
  const message = asText(error?.message).trim();
  return message !== '' ? message : fallback;
}

/** Keys for rendering a list: the item's id, made unique when the service repeats or omits one. */
export function uniqueKeys(ids: readonly unknown[]): string[] {
  const used = new Set<string>();
  return ids.map((value, index) => {
    const id = asText(value);
    let key = id !== '' ? id : `#${index}`;
    if (used.has(key)) key = `${key}#${index}`;
    used.add(key);
    return key;
  });
}
