// What the main screen hands to the two route screens. The child home (web/src/home) and the parent area
// (web/src/parent) implement these props.
import type { KidSafeMode } from '../kidsafe/commands';

export interface ChildHomeProps {
  /** The account's display name, else its e-mail, else "Estudiante". */
  displayName: string;
  /** The kid-safe mode in force as far as the UI knows (null until known). */
  kidSafeMode: KidSafeMode | null;
  /** The header's "Salir": opens the adult gate "Cerrar Korvik". */
  onExitRequest(): void;
  /** The child's own speech during a lesson: reported like any other activity (the receiver throttles). */
  onActivity?(): void;
}

export interface ParentAreaProps {
  /** The account's display name, else its e-mail, else "Estudiante". */
  displayName: string;
  /** The account's e-mail; may be empty. */
  email: string;
  /** The current ID token; changes on every refresh. */
  idToken: string;
  /** "Volver a la sesión": pops the navigation stack. */
  onBack(): void;
}

export function accountDisplayName(user: { displayName: string | null; email: string | null }): string {
  return user.displayName || user.email || 'Estudiante';
}
