// Companion avatars and the per-child memory of the chosen one.
import { BRAND_IMAGES } from '../ui/brand';

export interface Avatar {
  id: string;
  name: string;
  image: string;
}

export const AVATARS: readonly Avatar[] = [
  { id: 'korvik', name: 'Korvik', image: BRAND_IMAGES.mascotWelcome },
  { id: 'marlo', name: 'Marlo', image: BRAND_IMAGES.marlo },
  { id: 'ferra', name: 'Ferra', image: BRAND_IMAGES.ferra },
  { id: 'tobo', name: 'Tobo', image: BRAND_IMAGES.tobo },
  { id: 'zeku', name: 'Zeku', image: BRAND_IMAGES.zeku },
];

export const DEFAULT_AVATAR_ID = 'korvik';

/** The avatar with this id; an unknown id falls back to the first. */
export function avatarById(id: string | null | undefined): Avatar {
  return AVATARS.find((a) => a.id === id) ?? AVATARS[0]!;
}

const storageKey = (childId: string) => `korvik:avatar:${childId}`;

export function readRememberedAvatar(childId: string): string {
  try {
    const stored = window.localStorage.getItem(storageKey(childId));
    return AVATARS.some((a) => a.id === stored) ? stored! : DEFAULT_AVATAR_ID;
  } catch {
    return DEFAULT_AVATAR_ID;
  }
}

export function rememberAvatar(childId: string, avatarId: string): void {
  try {
    window.localStorage.setItem(storageKey(childId), avatarId);
  } catch {
    // Storage may be full or disabled; the choice then lasts only for this visit.
  }
}
