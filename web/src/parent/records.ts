// Reading of service answers into lists the screen can always render: items that are not records are left
// out, and a list of the wrong shape is reported as absent so the caller can show its failure text.
import { asText } from './format';
import type { ApiError } from './types';

type RecordLike = Record<string, unknown>;

const isRecord = (value: unknown): value is RecordLike =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The record items of a list, or null when the value is not a list. */
export function recordsIn<T extends object>(value: unknown): T[] | null {
  if (!Array.isArray(value)) return null;
  return value.filter(isRecord) as T[];
}

/** The record items of `value[key]`, or null when that is not a list. */
export function recordsAt<T extends object>(value: unknown, key: string): T[] | null {
  return isRecord(value) ? recordsIn<T>(value[key]) : null;
}

/** The printable items of a list of short texts; anything else gives an empty list. */
export function textsIn(value: unknown): string[] {
  if (!Array.isArray(value)) return [];
  return value.map(asText).filter((text) => text.trim() !== '');
}

/** The error's own message, or the caller's default when it has none. */
export function failureText(error: ApiError | undefined, fallback: string): string {
  const message = asText(error?.message).trim();
  return message !== '' ? message : fallback;
}

export { isRecord };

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
